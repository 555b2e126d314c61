// Threads started for one call and ended with it, for work that opens and
// closes many files at once, such as a directory compile: each thread has
// a descriptor table of its own. Threads that share one take the same lock
// for every open and close, and on a busy virtual machine eight workers
// opening a file each every few microseconds spend a tenth of their time
// waiting for it.
#pragma once

#include <cstddef>
#include <functional>

namespace support {

// Runs work(0) to work(threads - 1), work(0) on the calling thread, the
// others each on a thread of its own started for the call, and returns once
// all have returned. A thread that cannot be started has its share run on
// the calling thread after the caller's own, so the work must not wait for
// another share to begin. A started thread sees the descriptors open when
// it began, and the descriptors it opens are its own: they are closed when
// it ends, and no other thread can use them. What a started thread lets out
// ends the process, as for any thread; what work(0) lets out is thrown
// again once the started threads have returned.
void RunOnCallThreads(std::size_t threads, const std::function<void(std::size_t)>& work);

// Whether started threads have descriptor tables of their own: not under
// ThreadSanitizer, which takes a descriptor number for one object across
// the process and would take two threads' own descriptors of one number
// for a race.
bool CallThreadsHaveOwnDescriptors();

}  // namespace support
