#include "episode/step_type.h"

#include <array>
#include <cstddef>

namespace episode {
namespace {

struct StepTypeEntry {
  StepType type;
  std::string_view name;
};

constexpr std::array kEntries = {
#define DUSK_EPISODE_STEP_ENTRY(enumerator, name, tag) StepTypeEntry{StepType::enumerator, name},
    DUSK_EPISODE_STEP_TYPES(DUSK_EPISODE_STEP_ENTRY)
#undef DUSK_EPISODE_STEP_ENTRY
};

// Indexing by the enum's value needs the entries in enumerator order.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    if (static_cast<std::size_t>(kEntries[i].type) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder());

const StepTypeEntry& Entry(StepType type) { return kEntries[static_cast<std::size_t>(type)]; }

}  // namespace

std::string_view StepTypeName(StepType type) { return Entry(type).name; }

std::optional<StepType> FindStepType(std::string_view name) {
  // Names differ mostly in length and first letter, so most comparisons stop
  // there without a library compare call (the player looks up every step).
  if (name.empty()) return std::nullopt;
  for (const StepTypeEntry& entry : kEntries) {
    if (entry.name.size() == name.size() && entry.name.front() == name.front() &&
        entry.name == name) {
      return entry.type;
    }
  }
  return std::nullopt;
}

}  // namespace episode
