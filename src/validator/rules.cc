#include "validator/rules.h"

#include <re2/re2.h>

namespace validator {
namespace {

// Both patterns are compiled once and shared read-only; RE2 matching is
// safe to use from any number of callers.
const RE2& AuthorSignalNamePattern() {
  static const RE2 pattern("^[A-Z][A-Z0-9_]*$");
  return pattern;
}

const RE2& AchievementIDPattern() {
  static const RE2 pattern("^[A-Z][A-Z0-9_]*$");
  return pattern;
}

}  // namespace

bool IsValidAuthorSignalName(std::string_view name) {
  return RE2::PartialMatch(name, AuthorSignalNamePattern());
}

bool IsValidAchievementID(std::string_view id) {
  return RE2::PartialMatch(id, AchievementIDPattern());
}

}  // namespace validator
