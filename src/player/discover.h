// The one scan of the whole story made before play starts.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "player/bundle.h"

namespace player {

struct RuntimeDiscovery {
  std::vector<std::string> Attributes;       // check attributes, byte order
  std::unordered_set<std::string> IntNames;  // integer story variables
};

// Finds the attributes that brave checks use (they start at the default
// value) and the names that value operands and int signals use as integer
// variables (so reading one that was never set gives 0, not an error).
[[nodiscard]] RuntimeDiscovery DiscoverRuntimeState(const Bundle& bundle);

// One bundle's discovery, made once: a player is created per playthrough,
// and the scan of the whole story would otherwise be repeated each time.
struct DiscoveryCache {
  std::once_flag made;
  RuntimeDiscovery discovery;
};

// The bundle's discovery, scanned on the first call (safe from any thread).
// The bundle must not change after its first player is created.
[[nodiscard]] RuntimeDiscovery RuntimeDiscoveryOf(const Bundle& bundle);

}  // namespace player
