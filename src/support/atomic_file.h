// Atomic replacement of a file that other tools read: the bytes go to a
// temporary file in the same directory, which gets its permission bits, is
// flushed to stable storage, closed and renamed over the target. Readers see
// the old file or the new one, never a partial one. The temporary file is
// removed on every failure.
#pragma once

#include <sys/types.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "support/result.h"

namespace support {

// Which permission bits the new file gets.
enum class PermissionPolicy {
  kUseMode,       // exactly the options' mode, whatever the old file had
  kKeepExisting,  // the bits of the file being replaced; the mode only for a new file
};

// What gives way when the path names something other than a plain file.
enum class TargetPolicy {
  // The path itself: a symbolic link or a pipe there is replaced by the new
  // file.
  kReplacePath,
  // The file the user edits: a symbolic link is followed, so the link stays
  // a link and the file it names gets the new content; a pipe or a device is
  // written to directly, since a rename would destroy it.
  kUpdateTarget,
};

// Whether the new file is flushed to stable storage before it is placed.
enum class Durability {
  // fsync the file before the rename and the directory after it: the old or
  // the new bytes survive even a power failure.
  kFlushToStorage,
  // Rename only: readers and later runs still never see a partial file, but
  // a power failure right after may lose the new bytes. For output that is
  // cheap to make again, where a flush would dominate the run.
  kRenameOnly,
};

struct AtomicWriteOptions {
  mode_t mode = 0600;
  PermissionPolicy permissions = PermissionPolicy::kUseMode;
  TargetPolicy target = TargetPolicy::kReplacePath;
  Durability durability = Durability::kFlushToStorage;
};

// A file the user names and owns (a source being repaired, a compile
// output): it keeps its permission bits, rw-r--r-- when new, and links,
// pipes and devices are written through.
inline constexpr AtomicWriteOptions kUserFileOptions{0644, PermissionPolicy::kKeepExisting,
                                                     TargetPolicy::kUpdateTarget};

// Generated output the user names (a compile result): placed like a user
// file, without the flush, since it can always be compiled again.
inline constexpr AtomicWriteOptions kGeneratedFileOptions{
    0644, PermissionPolicy::kKeepExisting, TargetPolicy::kUpdateTarget, Durability::kRenameOnly};

// Generated files placed in a directory the user names (decompile output):
// a symbolic link or a pipe at the name is replaced, never followed, so that
// a link planted there cannot send the bytes elsewhere; no flush, since the
// files can always be made again.
inline constexpr AtomicWriteOptions kGeneratedDirectoryFileOptions{
    0644, PermissionPolicy::kKeepExisting, TargetPolicy::kReplacePath, Durability::kRenameOnly};

// The steps between writing the bytes and placing the file; a test replaces
// them to make the replacement fail after the bytes are written.
class ReplaceSteps {
 public:
  virtual ~ReplaceSteps() = default;
  [[nodiscard]] virtual Status Sync(int fd, const std::string& temporary_path);
  [[nodiscard]] virtual Status Rename(const std::string& temporary_path, const std::string& path);
};

// The system's own steps: fsync and rename.
[[nodiscard]] ReplaceSteps& SystemReplaceSteps();

// The new contents of a file being replaced, written in pieces by the
// caller of the streaming ReplaceFileAtomically.
class ReplacementContents {
 public:
  ReplacementContents(int fd, const std::string& path, bool provisional)
      : fd_(fd), path_(path), provisional_(provisional) {}

  // Appends bytes. Fails with "write <path>: <reason>", or, for a temporary
  // file, with "interrupted by SIGINT" and so on once a held-back signal
  // waits: the replacement is then abandoned at once, the temporary file
  // removed, and the signal takes effect.
  [[nodiscard]] Status Write(std::string_view bytes);
  // The pieces in order, with as few system calls as the system allows.
  [[nodiscard]] Status Write(std::span<const std::string_view> pieces);
  // Drops every byte written so far, so that the next write starts the
  // contents again. Only a temporary file can: for a pipe or a device it
  // fails, as it does with "truncate <path>: <reason>".
  [[nodiscard]] Status Restart();
  // True when the bytes go to a temporary file that is removed if the
  // replacement fails; false when they go straight to the pipe or device
  // that the path names, where whatever was written stays written.
  bool Provisional() const { return provisional_; }
  // The descriptor written to, for hints to the system about it (such as
  // starting the write-back of what was written); never to be closed.
  int Descriptor() const { return fd_; }

 private:
  [[nodiscard]] Status checkSignals() const;

  int fd_;
  const std::string& path_;
  bool provisional_;
};

// Writes the whole of the new contents; a failure it returns abandons the
// replacement.
using WriteContents = std::function<Status(ReplacementContents&)>;

// Replaces path with bytes. The temporary file is named ".", the final
// element of the file replaced, ".tmp-" and a random suffix. Errors name the
// operation and the path: "createtemp <dir>/.<name>.tmp-*: <reason>",
// "rename <temporary> <path>: <reason>", and so on.
[[nodiscard]] Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                           const AtomicWriteOptions& options,
                                           ReplaceSteps& steps = SystemReplaceSteps());

// The same with contents produced while they are written, so that they
// never have to be held whole: write is called once the temporary file (or
// the pipe or device) is open, and the file is placed only if it succeeds.
[[nodiscard]] Status ReplaceFileAtomically(const std::string& path, const WriteContents& write,
                                           const AtomicWriteOptions& options,
                                           ReplaceSteps& steps = SystemReplaceSteps());

}  // namespace support
