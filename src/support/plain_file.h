// Opening a file that a command only reads or holds, when the path itself
// names a regular file. The path is examined before it is opened, so that a
// device at the name is never opened (which for some devices is itself an
// action), a link is never followed, and the file opened must be the one
// examined, not one put in its place in between.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/file_descriptor.h"

namespace support {

// What lstat says of path when it names a regular file itself; nothing for
// anything else (a link, a pipe, a device, a directory, no file at all).
[[nodiscard]] std::optional<struct stat> ExaminePlainFile(const std::string& path);

// The regular file that examined describes, opened for reading at path:
// without following a link, without waiting on a pipe put at the name
// since, and without changing its time of access where the process may
// ask. Not valid when it cannot be opened or is no longer that file.
[[nodiscard]] FileDescriptor OpenExaminedFile(const std::string& path, const struct stat& examined);

}  // namespace support
