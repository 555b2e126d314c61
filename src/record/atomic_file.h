// Atomic replacement of a file that other tools read: a temporary file in the
// same directory, explicit permissions, flushed to stable storage, closed and
// renamed over the target. Readers see the old file, the new one, or none;
// never a partial one. The temporary file is removed on every failure.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "json/writer.h"
#include "record/file_io.h"
#include "support/atomic_file.h"
#include "support/result.h"

namespace record {

// The steps between writing the data and placing it; a test replaces them
// to make the replace fail after the bytes are written.
using ReplaceSteps = support::ReplaceSteps;
using support::SystemReplaceSteps;

// Replaces path with bytes, giving the file exactly the permission bits of
// mode; a symbolic link or anything else at path is replaced, not followed.
// The temporary file is named ".", the final element of path, ".tmp-" and a
// random suffix.
[[nodiscard]] support::Status writeFileAtomic(const std::string& path, std::string_view bytes,
                                              mode_t mode,
                                              ReplaceSteps& steps = SystemReplaceSteps());

// The two-space JSON text of value followed by one newline, replaced
// atomically with owner-only permissions. Value needs a writeJSON overload.
template <class T>
[[nodiscard]] support::Status writeAtomicJSON(const std::string& path, const T& value,
                                              ReplaceSteps& steps = SystemReplaceSteps()) {
  json::Writer writer;
  writeJSON(writer, value);
  std::string text = writer.Take();
  text += '\n';
  return writeFileAtomic(path, text, kPrivateFileMode, steps);
}

}  // namespace record
