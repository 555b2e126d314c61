#include "ast/keep_until_exit.h"

#include <mutex>
#include <utility>
#include <vector>

namespace ast {

void KeepUntilExit(std::unique_ptr<Episode> episode) {
  // Created once and never destroyed, so no destructor walks the trees at
  // exit either; the static pointer keeps them reachable for leak checkers.
  static std::mutex* const guard = new std::mutex;
  static auto* const kept = new std::vector<std::unique_ptr<Episode>>;
  const std::lock_guard<std::mutex> lock(*guard);
  kept->push_back(std::move(episode));
}

}  // namespace ast
