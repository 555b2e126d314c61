/*
 * Runs both forms of ReplaceFileAtomically against real files, links, pipes and directories, then
 * checks what is left: the bytes at the target, its permission bits and the names in its
 * directory, where a leftover temporary file would show. Failures come from the file system itself
 * (a directory in the way, an absent or read-only directory) or from a ReplaceSteps object passed
 * in to fail or raise a signal at a chosen step. Two tests share the terminationDelivered flag and
 * the process-wide SIGTERM action, so each clears the flag first and puts the old action back
 * before its first assertion on the result.
 */
#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "failing_steps.h"
#include "small_filesystem.h"
#include "temp_dir.h"

namespace support {
namespace {

namespace fs = std::filesystem;

// Reads until end of file. On a pipe that means blocking until a writer has opened and closed it,
// so the pipe tests call this on a second thread. A file that cannot be opened reads as an empty
// string.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates a file that exists but leaves its permission bits alone. The stream is a temporary, so
// it is flushed and closed by the end of the statement and the next line sees the bytes.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits: a regular file's
// 0100644 becomes 0644. stat follows a symbolic link, so the bits are those of the file it names.
mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

// Durability is not given and so stays kFlushToStorage, as it does in kUserFileOptions. The tests
// that act in the Sync step depend on that.
const AtomicWriteOptions kPrivate{0600, PermissionPolicy::kUseMode, TargetPolicy::kReplacePath};

TEST(ReplaceFileAtomically, PermissionPolicies) {
  struct Case {
    const char* name;
    AtomicWriteOptions options;
    mode_t old_mode;
    mode_t want_new_file;  // a file that did not exist before
    mode_t want_replaced;  // over a file with old_mode
  };
  // In each case old_mode differs from the options' mode, so the two policies cannot be confused.
  // With kUserFileOptions a new file gets 0644, but one replaced at 0755 stays 0755; under
  // kUseMode with 0600, a file at 0666 ends at 0600.
  const Case cases[] = {
      {"mode is used as given", {0600, PermissionPolicy::kUseMode}, 0666, 0600, 0600},
      {"shared mode", {0644, PermissionPolicy::kUseMode}, 0600, 0644, 0644},
      {"existing bits are kept", kUserFileOptions, 0600, 0644, 0600},
      {"existing executable bits are kept", kUserFileOptions, 0755, 0644, 0755},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const test_support::TempDir directory = test_support::MustTempDir();
    const fs::path target = directory.path() / "episode.ds";
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), "first", test.options));
    EXPECT_EQ(readAll(target), "first");
    EXPECT_EQ(modeOf(target), test.want_new_file);

    // Longer than the replacement so that writing over it in place would show: without truncation
    // the file would read "new text that is longer than the new one".
    writeText(target, "old text that is longer than the new one");
    ASSERT_EQ(::chmod(target.c_str(), test.old_mode), 0);
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), "new", test.options));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(modeOf(target), test.want_replaced);
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"episode.ds"});
  }
}

// A bare file name has no directory part, so the temporary file has to be made in the working
// directory itself.
TEST(ReplaceFileAtomically, RelativePathInWorkingDirectory) {
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    const test_support::TempDir directory = test_support::MustTempDir();
    const fs::path previous = fs::current_path();
    fs::current_path(directory.path());
    writeText("a.ds", "x");
    // The status is kept and asserted only after the working directory is restored. A failed
    // assertion returns from the test at once and would otherwise leave later tests running in
    // this directory.
    const Status status = ReplaceFileAtomically("a.ds", "y", options);
    fs::current_path(previous);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(readAll(directory.path() / "a.ds"), "y");
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"a.ds"});
  }
}

// The linked file lies in a subdirectory, apart from the link, so the test can tell which of the
// two was replaced and that no temporary file stays beside the real one.
TEST(ReplaceFileAtomically, SymbolicLinkIsFollowedOnlyWhenUpdatingTheTarget) {
  const test_support::TempDir directory = test_support::MustTempDir();
  fs::create_directory(directory.path() / "real");
  const fs::path real = directory.path() / "real" / "episode.ds";
  const fs::path link = directory.path() / "link.ds";
  writeText(real, "old");
  fs::create_symlink(real, link);

  ASSERT_TRUE(ReplaceFileAtomically(link.string(), "new", kUserFileOptions));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readAll(real), "new");
  EXPECT_EQ(directory.Names("real"), std::vector<std::string>{"episode.ds"});

  // Needs the link that the first call left standing. Now the link gives way to a plain file, and
  // the real file still reading "new" shows that nothing went through the link.
  ASSERT_TRUE(ReplaceFileAtomically(link.string(), "replaced", kPrivate));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(readAll(link), "replaced");
  EXPECT_EQ(readAll(real), "new");
}

TEST(ReplaceFileAtomically, PipeIsWrittenThroughWhenUpdatingTheTarget) {
  const test_support::TempDir directory = test_support::MustTempDir();
  const fs::path pipe = directory.path() / "episode.ds";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // Opening a pipe for writing waits for a reader, so the reader must already be on its way when
  // the replacement starts. It is joined before any assertion, since destroying a joinable
  // std::thread ends the process; the join also makes received readable here.
  std::thread reader([&] { received = readAll(pipe); });
  const Status status = ReplaceFileAtomically(pipe.string(), "new", kUserFileOptions);
  reader.join();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(received, "new");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"episode.ds"});

  // Replacing the path puts a plain file where the pipe was.
  ASSERT_TRUE(ReplaceFileAtomically(pipe.string(), "file", kPrivate));
  EXPECT_TRUE(fs::is_regular_file(pipe));
  EXPECT_EQ(readAll(pipe), "file");
}

TEST(ReplaceFileAtomically, FailedRenameKeepsTargetAndRemovesTemporaryFile) {
  // Renaming a file over a non-empty directory fails for every user, root
  // included, after the temporary file has been written and flushed.
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    const test_support::TempDir directory = test_support::MustTempDir();
    const fs::path target = directory.path() / "episode.ds";
    fs::create_directory(target);
    writeText(target / "inside", "kept");
    const Status status = ReplaceFileAtomically(target.string(), "new", options);
    ASSERT_FALSE(status);
    // rfind with position 0 can match only at the start, so this is a prefix test. The random
    // suffix is unknown, which is why the target's part of the message is looked for separately.
    EXPECT_EQ(status.error().message().rfind("rename " + directory.Path(".episode.ds.tmp-"), 0), 0u)
        << status.error().message();
    EXPECT_NE(status.error().message().find(" " + target.string() + ": "), std::string::npos)
        << status.error().message();
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"episode.ds"});
    EXPECT_EQ(readAll(target / "inside"), "kept");
  }
}

TEST(ReplaceFileAtomically, MissingDirectoryIsReportedWithTheSystemText) {
  const test_support::TempDir directory = test_support::MustTempDir();
  const std::string target = directory.Path("absent/episode.ds");
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    const Status status = ReplaceFileAtomically(target, "new", options);
    ASSERT_FALSE(status);
    // The asterisk is literal: it stands where the random suffix would be, as no temporary file
    // was created. The reason is expected in lower case.
    EXPECT_EQ(status.error().message(), "createtemp " + directory.Path("absent/.episode.ds.tmp-*") +
                                            ": no such file or directory");
  }
  EXPECT_TRUE(directory.Names().empty());
}

// Room for the target and a few blocks of metadata.
constexpr std::size_t kSmallFilesystemBytes = 64 * 1024;

TEST(ReplaceFileAtomically, ReadOnlyDirectoryKeepsOriginal) {
  // A read-only mount refuses every user, root included; where mounting is
  // not permitted, the directory's permission bits refuse everyone but root.
  auto mounted = test_support::SmallFilesystem::Mount(kSmallFilesystemBytes);
  // Declared outside the branch so that the directory object lives as long as the path taken from
  // it.
  std::optional<test_support::TempDir> plain;
  fs::path directory;
  if (mounted) {
    directory = (*mounted)->path();
  } else {
    // Permission bits do not hold root back, so without a mount there would be nothing to refuse
    // the write.
    if (::geteuid() == 0) GTEST_SKIP() << "root, and " << mounted.error().message();
    plain.emplace(test_support::MustTempDir());
    directory = plain->path();
  }
  const fs::path target = directory / "episode.ds";
  writeText(target, "old");
  if (mounted) {
    ASSERT_TRUE((*mounted)->MakeReadOnly());
  } else {
    // 0500 still allows listing the directory and opening files in it, but not creating or
    // renaming entries. The old file therefore has to be written before this point.
    ASSERT_EQ(::chmod(directory.c_str(), 0500), 0);
  }
  const Status status = ReplaceFileAtomically(target.string(), "new", kUserFileOptions);
  // Write permission comes back before the first assertion that can leave the test, so that the
  // directory can be emptied afterwards.
  if (!mounted) {
    ASSERT_EQ(::chmod(directory.c_str(), 0700), 0);
  }
  ASSERT_FALSE(status);
  EXPECT_EQ(readAll(target), "old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"episode.ds"});
}

using test_support::FailingSteps;

TEST(ReplaceFileAtomically, FailureBetweenWriteAndRenameLeavesTheOldFileAndNoTemporary) {
  struct Case {
    FailingSteps::Stage stage;
    std::string want_error;
  };
  const Case cases[] = {
      {FailingSteps::Stage::kSync, "injected"},
      {FailingSteps::Stage::kRename, "rename: injected"},
  };
  // Both option sets flush, so the kSync case does reach its step; with kRenameOnly the
  // replacement would succeed.
  for (const AtomicWriteOptions& options : {kPrivate, kUserFileOptions}) {
    for (const Case& test : cases) {
      const test_support::TempDir directory = test_support::MustTempDir();
      const std::string target = directory.Path("receipt.json");
      ASSERT_TRUE(ReplaceFileAtomically(target, "old\n", options));
      FailingSteps steps(test.stage);
      const Status written = ReplaceFileAtomically(target, "new\n", options, steps);
      ASSERT_FALSE(written);
      EXPECT_NE(written.error().message().find(test.want_error), std::string::npos)
          << written.error().message();
      // Only in this stage has the temporary file been through every earlier step, so its name and
      // full contents can be compared. The name must be longer than the prefix, which shows that a
      // suffix was added.
      if (test.stage == FailingSteps::Stage::kRename) {
        EXPECT_EQ(steps.temporary_contents, "new\n");  // written in full, not placed
        const std::string prefix = directory.Path(".receipt.json.tmp-");
        EXPECT_EQ(steps.seen_temporary.rfind(prefix, 0), 0u) << steps.seen_temporary;
        EXPECT_GT(steps.seen_temporary.size(), prefix.size());
      }
      EXPECT_EQ(readAll(target), "old\n");
      EXPECT_EQ(directory.Names(), std::vector<std::string>{"receipt.json"});

      // With no old file, a failure leaves nothing at all.
      fs::remove(target);
      // The same steps object is used a second time and has to fail again.
      ASSERT_FALSE(ReplaceFileAtomically(target, "new\n", options, steps));
      EXPECT_TRUE(directory.Names().empty());
    }
  }
}

// Generated output is placed by rename alone: no flush, and a failed rename
// still leaves the old file and no temporary one.
TEST(ReplaceFileAtomically, RenameOnlySkipsTheFlushButStaysAtomic) {
  const test_support::TempDir directory = test_support::MustTempDir();
  const std::string target = directory.Path("out.json");
  ASSERT_TRUE(ReplaceFileAtomically(target, "old", kGeneratedFileOptions));
  // Fails any replacement that calls Sync, so the success on the next line proves that the flush
  // was skipped.
  FailingSteps sync_would_fail(FailingSteps::Stage::kSync);
  ASSERT_TRUE(ReplaceFileAtomically(target, "new", kGeneratedFileOptions, sync_would_fail));
  EXPECT_EQ(readAll(target), "new");

  FailingSteps rename_fails(FailingSteps::Stage::kRename);
  ASSERT_FALSE(ReplaceFileAtomically(target, "newer", kGeneratedFileOptions, rename_fails));
  EXPECT_EQ(readAll(target), "new");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"out.json"});
  // The first call created the file with 0644, and the second had to carry those bits over to the
  // new file.
  EXPECT_EQ(modeOf(target), 0644u);
}

// A signal that would end the program arrives while the temporary file
// exists: it takes effect only after the file is placed, so nothing hidden
// is left behind however the program ends.
std::atomic<bool> terminationDelivered{false};
// Does nothing but store to an atomic, because a handler may interrupt the program at any point.
extern "C" void recordTermination(int) { terminationDelivered = true; }

// Raises SIGTERM from inside the Sync step, when the temporary file has been written but not yet
// renamed. It works only with options that flush, since Sync is not called otherwise. Rename stays
// the system's own.
class SignallingSteps : public ReplaceSteps {
 public:
  Status Sync(int fd, const std::string& temporary_path) override {
    ::raise(SIGTERM);
    // raise returns only after the handler has run, unless the signal is blocked. A false here
    // therefore means that the signal is being held back.
    delivered_during_write = terminationDelivered.load();
    return ReplaceSteps::Sync(fd, temporary_path);
  }
  // Starts as true so that the test fails if Sync is never called.
  bool delivered_during_write = true;
};

TEST(ReplaceFileAtomically, TerminationWaitsUntilTheTemporaryFileIsGone) {
  const test_support::TempDir directory = test_support::MustTempDir();
  struct sigaction action {};
  struct sigaction previous {};
  // A handler takes the place of the default action, which would end the test program as soon as
  // the signal was let through.
  action.sa_handler = recordTermination;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &action, &previous), 0);
  terminationDelivered = false;
  SignallingSteps steps;
  const fs::path target = directory.path() / "episode.ds";
  const Status written = ReplaceFileAtomically(target.string(), "new", kUserFileOptions, steps);
  // Read straight after the call returns: by then the held-back signal must have reached the
  // handler.
  const bool delivered_after = terminationDelivered.load();
  ::sigaction(SIGTERM, &previous, nullptr);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_FALSE(steps.delivered_during_write);
  EXPECT_TRUE(delivered_after);
  EXPECT_EQ(readAll(target), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}), 1);
}

// Contents written in pieces while the temporary file is open: placed only
// when the writing succeeds; a failure leaves the old file and no temporary
// file, and a pipe gets the pieces as they come.
TEST(ReplaceFileAtomically, ContentsWrittenInPiecesArePlacedOnlyWhenComplete) {
  const test_support::TempDir directory = test_support::MustTempDir();
  const std::string target = directory.Path("out.json");
  // Passes on the first failed write, as a WriteContents callback must for the replacement to be
  // abandoned. The four pieces join to "[1,2]".
  const auto pieces = [](ReplacementContents& contents) -> Status {
    EXPECT_TRUE(contents.Provisional());
    for (const char* piece : {"[", "1,", "2", "]"}) {
      if (auto written = contents.Write(piece); !written) return written;
    }
    return {};
  };
  ASSERT_TRUE(ReplaceFileAtomically(target, pieces, kGeneratedFileOptions));
  EXPECT_EQ(readAll(target), "[1,2]");

  const Status failed = ReplaceFileAtomically(
      target,
      [](ReplacementContents& contents) -> Status {
        // The temporary file already holds "[3," when the callback fails. The callback's own
        // message must come back unchanged, and the target must keep "[1,2]" from the call before.
        EXPECT_TRUE(contents.Write("[3,"));
        return Fail("third piece refused");
      },
      kGeneratedFileOptions);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "third piece refused");
  EXPECT_EQ(readAll(target), "[1,2]");
  EXPECT_EQ(directory.Names(), std::vector<std::string>{"out.json"});

  const fs::path pipe = directory.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readAll(pipe); });
  const Status through = ReplaceFileAtomically(
      pipe.string(),
      [](ReplacementContents& contents) -> Status {
        // Bytes for a pipe go straight to it and cannot be taken back, so the contents are not
        // provisional even with the same options.
        EXPECT_FALSE(contents.Provisional());
        if (auto written = contents.Write("a"); !written) return written;
        return contents.Write("b");
      },
      kGeneratedFileOptions);
  reader.join();
  ASSERT_TRUE(through) << through.error().message();
  EXPECT_EQ(received, "ab");
}

// A held-back signal that arrives while the contents are still being
// written stops the writing at the next piece, so a long write never delays
// it to the end; the temporary file is gone before the signal takes effect.
TEST(ReplaceFileAtomically, AHeldBackSignalStopsTheWritingAtTheNextPiece) {
  const test_support::TempDir directory = test_support::MustTempDir();
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = recordTermination;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &action, &previous), 0);
  terminationDelivered = false;
  const std::string target = directory.Path("out.json");
  int pieces_written = 0;
  // Starts as true so that the check fails if the loop never gets as far as the signal.
  bool delivered_while_writing = true;
  const Status written = ReplaceFileAtomically(
      target,
      [&](ReplacementContents& contents) -> Status {
        for (int piece = 0; piece < 100; ++piece) {
          // Pieces 0, 1 and 2 are written and counted. The signal is raised before piece 3, whose
          // Write then fails before the count goes up, so pieces_written stays at 3 of 100.
          if (piece == 3) {
            ::raise(SIGTERM);
            delivered_while_writing = terminationDelivered.load();
          }
          if (auto done = contents.Write("piece"); !done) return done;
          ++pieces_written;
        }
        return {};
      },
      kGeneratedFileOptions);
  const bool delivered_after = terminationDelivered.load();
  ::sigaction(SIGTERM, &previous, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "interrupted by SIGTERM");
  EXPECT_EQ(pieces_written, 3);
  EXPECT_TRUE(delivered_after);
  EXPECT_FALSE(delivered_while_writing);
  // There was no old file, so an abandoned replacement leaves the directory empty.
  EXPECT_EQ(directory.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace support
