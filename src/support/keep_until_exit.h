// Leaving something to the end of the process: freeing a large structure
// walks all it holds, out of cache, just before the process would give the
// memory back at once anyway.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace support {

// Keeps value alive until the process exits; it is never destroyed. For a
// bounded number of values per process only (one per command), never one
// per file or per request. Thread-safe.
template <class T>
void KeepUntilExit(T value) {
  // Created once and never destroyed, so no destructor walks the values at
  // exit either; the static pointer keeps them reachable for leak checkers.
  static std::mutex* const guard = new std::mutex;
  static auto* const kept = new std::vector<T>;
  const std::lock_guard<std::mutex> lock(*guard);
  kept->push_back(std::move(value));
}

}  // namespace support
