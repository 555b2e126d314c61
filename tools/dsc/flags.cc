#include "flags.h"

#include <string_view>
#include <vector>

namespace dsc {

CommandOptions parseFlags(std::span<const std::string> args, CheckFlag check) {
  CommandOptions options;
  // "--check" is taken out before scanning, wherever it stands (even right
  // after "-o"), so it never becomes the target or a flag's value.
  std::vector<std::string_view> scanned;
  scanned.reserve(args.size());
  for (const std::string& arg : args) {
    if (check == CheckFlag::kRecognised && arg == "--check") {
      options.checkOnly = true;
    } else {
      scanned.push_back(arg);
    }
  }
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    std::string_view arg = scanned[i];
    if (arg == "-o" || arg == "--assets") {
      // A trailing flag without a value is ignored.
      if (i + 1 < scanned.size()) {
        (arg == "-o" ? options.outputPath : options.assetsPath) = scanned[i + 1];
        ++i;
      }
      continue;
    }
    // An empty argument leaves the target open for a later one.
    if (options.target.empty()) options.target = arg;
  }
  return options;
}

}  // namespace dsc
