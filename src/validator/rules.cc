#include "validator/rules.h"

namespace validator {
namespace {

// "^[A-Z][A-Z0-9_]*$" over the whole text, as a scan: the pattern is a
// single character class repeated, and the validator asks it once per
// signal, flag and achievement, so a regular-expression call per name
// would cost more than the rest of the pass.
constexpr bool isScreamingSnakeCase(std::string_view text) {
  if (text.empty() || text.front() < 'A' || text.front() > 'Z') return false;
  for (const char c : text.substr(1)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

static_assert(isScreamingSnakeCase("LOVE_POINTS") && isScreamingSnakeCase("A") &&
              isScreamingSnakeCase("B_2_"));
static_assert(!isScreamingSnakeCase("") && !isScreamingSnakeCase("_A") &&
              !isScreamingSnakeCase("1ST") && !isScreamingSnakeCase("Love") &&
              !isScreamingSnakeCase("A-B") && !isScreamingSnakeCase("A\n"));

}  // namespace

bool IsValidAuthorSignalName(std::string_view name) { return isScreamingSnakeCase(name); }

bool IsValidAchievementID(std::string_view id) { return isScreamingSnakeCase(id); }

}  // namespace validator
