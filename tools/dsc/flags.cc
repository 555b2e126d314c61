#include "flags.h"

#include <cstddef>

namespace dsc {

CommandOptions parseFlags(std::span<const std::string> args, CheckFlag check) {
  CommandOptions options;
  auto is_check = [check](const std::string& arg) {
    return check == CheckFlag::kRecognised && arg == "--check";
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (is_check(arg)) {
      options.checkOnly = true;
      continue;
    }
    if (arg == "-o" || arg == "--assets") {
      // A trailing flag without a value is ignored. The value is taken
      // whatever it looks like; a "--check" there still asks for the dry run.
      if (i + 1 < args.size()) {
        options.checkOnly = options.checkOnly || is_check(args[i + 1]);
        (arg == "-o" ? options.outputPath : options.assetsPath) = args[i + 1];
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
