// Leaving a generated file alone when it already holds the bytes a run
// would write: a repeated run then costs a read instead of a replacement,
// which on some file systems frees the old file's blocks while the rename
// waits.
#pragma once

#include <string>
#include <string_view>

#include "support/atomic_file.h"
#include "support/result.h"

namespace support {

// True when path itself (a link is not followed) names a regular file that
// this user owns and whose contents are exactly bytes. Anything else gives
// false without being opened (a link, a pipe, a device, a directory), as
// does a file that cannot be opened or read: false only means "not known to
// hold these bytes".
[[nodiscard]] bool HoldsExactly(const std::string& path, std::string_view bytes);

// ReplaceFileAtomically with kGeneratedDirectoryFileOptions, except that a
// file which HoldsExactly the bytes is left as it is: no temporary file, no
// rename, its time of change kept. Only for those options, since under them
// the replacement would have made the same file: they keep the old file's
// bits, put a file owned by this user at the path itself, and flush nothing.
[[nodiscard]] Status ReplaceGeneratedFileUnlessUnchanged(
    const std::string& path, std::string_view bytes, ReplaceSteps& steps = SystemReplaceSteps());

}  // namespace support
