#include "flags.h"

#include <cstddef>

namespace dsc {

CommandOptions ParseFlags(std::span<const std::string> arguments, CheckFlag check) {
  CommandOptions options;
  auto isCheck = [check](const std::string& argument) {
    return check == CheckFlag::kRecognised && argument == "--check";
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (isCheck(argument)) {
      options.CheckOnly = true;
      continue;
    }
    if (argument == "-o" || argument == "-j" || argument == "--assets") {
      // A trailing flag without a value is ignored. The value is taken
      // whatever it looks like; a "--check" there still asks for the dry run.
      if (i + 1 < arguments.size()) {
        options.CheckOnly = options.CheckOnly || isCheck(arguments[i + 1]);
        (argument == "-o"   ? options.OutputPath
         : argument == "-j" ? options.Jobs
                            : options.AssetsPath) = arguments[i + 1];
        ++i;
      }
      continue;
    }
    // An empty argument leaves the target open for a later one.
    if (options.Target.empty()) options.Target = argument;
  }
  return options;
}

}  // namespace dsc
