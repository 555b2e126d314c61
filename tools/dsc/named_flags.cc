/*
 * Sorts a command's arguments into positionals, switches and name-to-value pairs, then answers
 * lookups on them. ScanNamedFlags judges each argument against the command's declarations and
 * stops at the first bad one. OneOf works on the finished result, reading through Value and
 * checking the text against a fixed list.
 */
#include "named_flags.h"

#include <algorithm>

#include "support/quote.h"
#include "support/strings.h"

namespace dsc {

// The view points into the map or at the fallback, so it must not outlive them.
std::string_view NamedFlags::Value(std::string_view name, std::string_view fallback) const {
  auto found = values.find(name);
  return found == values.end() ? fallback : std::string_view(found->second);
}

bool NamedFlags::Has(std::string_view name) const {
  return values.contains(name) ||
         std::find(switches.begin(), switches.end(), name) != switches.end();
}

support::Result<NamedFlags> ScanNamedFlags(std::span<const std::string> args,
                                           std::span<const FlagDeclaration> declared) {
  NamedFlags flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" or an empty argument is too short for a flag and counts as positional.
    if (arg.size() < 2 || arg[0] != '-') {
      flags.positionals.push_back(arg);
      continue;
    }
    auto found =
        std::find_if(declared.begin(), declared.end(),
                     [&](const FlagDeclaration& candidate) { return candidate.name == arg; });
    if (found == declared.end())
      return support::Fail(support::Cat("unknown flag ", support::Quote(arg)));
    if (!found->takesValue) {
      flags.switches.push_back(arg);
      continue;
    }
    if (i + 1 >= args.size()) return support::Fail(support::Cat("flag ", arg, " needs a value"));
    // The next argument is taken whatever it looks like: "--format -o" stores "-o" as the format.
    flags.values.insert_or_assign(arg, args[++i]);
  }
  return flags;
}

support::Result<std::string> OneOf(const NamedFlags& flags, std::string_view name,
                                   std::span<const std::string_view> choices) {
  const std::string_view value = flags.Value(name, choices.front());
  if (std::find(choices.begin(), choices.end(), value) != choices.end()) return std::string(value);
  std::string allowed;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Three choices come out as "text, json or csv".
    allowed += support::Cat(i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ", choices[i]);
  }
  return support::Fail(
      support::Cat("flag ", name, " must be ", allowed, ", not ", support::Quote(value)));
}

}  // namespace dsc
