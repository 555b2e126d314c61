// The play command: load, compile, merge, then play in the terminal.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/result.h"

namespace talewick {

struct PlayOptions {
  std::string assets;
  std::string compiler_binary;
  std::vector<std::string> episodes;
  std::string receipt;
  std::string trace;
  std::string stop_after_episode;
  std::string start;
  std::int64_t seed = 42;
  std::map<std::string, std::int64_t> attributes;
};

// `arguments` are those after "play". `in` feeds the play loop (and a "-"
// address), `out` gets everything the player shows, `err_out` compiler
// progress and the flag parser's messages.
[[nodiscard]] support::Status playCmdWithIO(const std::vector<std::string>& arguments,
                                            std::istream& in, std::ostream& out,
                                            std::ostream& err_out);

}  // namespace talewick
