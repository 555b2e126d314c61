// Loading the documents of one playthrough into one story bundle, as play
// and explore do: the primary address, then every extra episode address;
// sources compiled through dsc (with the assets mapping, read only when some
// document needs compiling), each document decoded, all of them merged.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "player/bundle.h"
#include "support/result.h"

namespace talewick {

struct StoryAddresses {
  std::string primary;
  std::vector<std::string> episodes;
  std::string assets;
  std::string compilerBinary;
};

// `in` serves a "-" address; "Compiling %s via local %s ...\n" goes to
// progress before each compile.
[[nodiscard]] support::Result<player::Bundle> LoadStoryBundle(const StoryAddresses& addresses,
                                                              std::istream& in,
                                                              std::ostream& progress);

}  // namespace talewick
