// Threads kept from one call to the next for work split across them, such
// as the stages of a large one-file compile (parse, validate, emit): on the
// machines this runs on, starting and ending a thread costs a hundred
// microseconds or more, several times over for one stage.
#pragma once

#include <cstddef>
#include <functional>

namespace support {

// Runs work(0) to work(threads - 1) at the same time, work(0) on the calling
// thread, the others on kept threads (started on first need), and returns
// once all have returned; the first exception one lets out is then thrown
// again (work that waits for another should not let one out). Returns
// false, having run nothing, when the threads cannot be had: another call
// is running, or no more threads can be started. Never call it from inside
// work.
[[nodiscard]] bool RunTogether(std::size_t threads, const std::function<void(std::size_t)>& work);

}  // namespace support
