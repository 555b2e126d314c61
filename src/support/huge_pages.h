// A hint for the large buffers of one compile (the source bytes, its code
// points, the emitted JSON), which are filled once from start to end.
#pragma once

#include <cstddef>

namespace support {

// Buffers smaller than this are left to the usual 4 KiB pages: they hold no
// whole huge page worth asking for.
inline constexpr std::size_t kHugePageBufferBytes = 4u << 20;

// Asks the system to back the whole pages inside [data, data + bytes) with
// huge pages when it can, so that filling them costs one page fault per
// 2 MiB rather than one per 4 KiB (page faults dominate the time of a large
// compile). Call it before the buffer is first written. Only a hint: it
// changes no contents, and where the system declines nothing happens.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace support
