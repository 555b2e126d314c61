// The unit the processors the toolchain runs on move memory in, between
// their caches and to memory. Data that threads write for themselves lies
// on lines of its own, so that one thread's writes never take a line that
// another reads; a block is prefetched a line at a time.
#pragma once

#include <cstddef>

namespace support {

// A constant rather than std::hardware_destructive_interference_size, which
// GCC warns may differ between the compilers of one program.
inline constexpr std::size_t kCacheLineBytes = 64;

}  // namespace support
