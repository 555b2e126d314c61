// Leaving the final release of a replaced file to the kernel. When a rename
// replaces a file, the rename itself is the old file's final release, and
// on some file systems (ext4 mounted with discard) that release waits for
// the device to discard the old file's blocks: about 3 ms for a 5 MB file
// on the machine measured, a fifth of a 1 MB compile. A thread of the
// process cannot take that wait over for a command that exits right after,
// since a process does not end before its threads do.
//
// An io_uring instance can: a file registered with one is released when
// the instance is torn down, and the kernel tears it down on a worker of
// its own, after its last descriptor is closed. So the old file is opened,
// registered with a new instance and closed, the rename replaces it, and
// closing the instance leaves the release to that worker.
#pragma once

#include "support/atomic_file.h"

namespace support {

// Replacement steps whose rename leaves the final release of the file it
// replaces to the kernel's worker. Only a regular file at the path itself
// that this process can open for reading is handed over (it is examined
// before it is opened, and never read). Anything else, and any system
// without io_uring, gets the system's rename as it is. What a caller sees
// stays as with the system's steps: the same rename and the same result.
// Thread-safe.
[[nodiscard]] ReplaceSteps& ReleaseByKernelSteps();

}  // namespace support
