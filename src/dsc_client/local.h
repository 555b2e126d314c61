// The dsc client: turns Dusk Script source into EpisodeJSON by running
// `dsc compile` as a child process in a throw-away workspace.
//
// The two programs share only this contract: the source staged as
// "episode.ds", an optional mapping as "assets.json", and the arguments
// compile <episode.ds> -o <episode.json> [--assets <assets.json>]. Exit
// status 0 and a written file mean success.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dsc_client/runner.h"
#include "support/result.h"

namespace dsc_client {

// The compiled document is read back under the cap of every document the
// player loads.
inline constexpr std::size_t kMaxOutputDocumentBytes = 33554432;

struct Local {
  std::string Binary;    // a bare name searched on PATH, or a path
  CommandRunner Runner;  // RunCommand when empty

  // Empty assets bytes mean there is no asset mapping. The child runs until
  // it ends; nothing bounds it but the child itself.
  [[nodiscard]] support::Result<std::string> Compile(std::string_view script,
                                                     std::string_view assets) const;
};

}  // namespace dsc_client
