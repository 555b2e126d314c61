#include "player/discover.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>

#include "episode/step_type.h"
#include "player/text.h"
#include "support/strings.h"

namespace player {

namespace {

// The member's string when it is one and not blank.
std::optional<std::string_view> NonBlankString(const json::Value& object, std::string_view key) {
  const auto member = object.Find(key);
  if (!member || !member->IsString()) return std::nullopt;
  const std::string_view text = member->AsString();
  if (support::TrimSpace(text).empty()) return std::nullopt;
  return text;
}

struct Walk {
  std::set<std::string> value_names;
  std::set<std::string> attributes;
  std::unordered_set<std::string> int_names;
  // Names as written that were already normalised and entered: a story
  // repeats the same few names at every step that uses them. Views into the
  // bundle's documents, which outlive the walk.
  std::unordered_set<std::string_view> seen_value_names;
  std::unordered_set<std::string_view> seen_int_names;

  struct Container {
    json::Value value;
    bool is_array;
  };
  std::vector<Container> pending;  // explicit stack: documents nest deeply

  void visit(const json::Value& root) {
    pushContainer(root);
    while (!pending.empty()) {
      const Container container = pending.back();
      pending.pop_back();
      const std::size_t count = container.value.size();
      if (container.is_array) {
        for (std::size_t i = 0; i < count; ++i) pushContainer(container.value[i]);
      } else {
        inspect(container.value, count);
      }
    }
  }

  void pushContainer(const json::Value& value) {
    const json::Type type = value.type();
    if (type == json::Type::kArray || type == json::Type::kObject) {
      pending.push_back({value, type == json::Type::kArray});
    }
  }

  static void enter(std::string_view name, std::unordered_set<std::string_view>& seen,
                    auto& names) {
    if (!seen.insert(name).second) return;
    if (support::TrimSpace(name).empty()) return;
    names.insert(Normal(name));
  }

  // One pass over the members; the last of repeated keys counts, as in Find.
  void inspect(const json::Value& object, std::size_t count) {
    std::optional<json::Value> kind, type, name, check;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view key = object.KeyAt(i);
      const json::Value member = object.ValueAt(i);
      if (key.size() == 4) {
        if (key == "kind") {
          kind = member;
        } else if (key == "type") {
          type = member;
        } else if (key == "name") {
          name = member;
        }
      } else if (key == "check") {
        check = member;
      }
      pushContainer(member);
    }
    const auto is = [](const std::optional<json::Value>& value, std::string_view want) {
      return value && value->IsString() && value->AsString() == want;
    };
    if (name && name->IsString()) {
      // A kind of "value" and one of "int" exclude each other.
      if (is(kind, "value")) {
        enter(name->AsString(), seen_value_names, value_names);
      } else if (is(kind, "int") && is(type, episode::StepTypeName(episode::StepType::kSignal))) {
        enter(name->AsString(), seen_int_names, int_names);
      }
    }
    if (check && check->IsObject()) {
      if (const auto attr = NonBlankString(*check, "attr"))
        attributes.insert(NormalAttribute(*attr));
    }
  }
};

}  // namespace

RuntimeDiscovery DiscoverRuntimeState(const Bundle& bundle) {
  Walk walk;
  for (const std::string& id : bundle.Order) {
    const auto found = bundle.Episodes.find(id);
    if (found == bundle.Episodes.end()) continue;
    const Episode& episode = found->second;
    for (std::size_t i = 0; i < episode.Steps.size(); ++i) walk.visit(episode.Steps[i]);
    if (episode.Gate) walk.visit(*episode.Gate);
  }
  RuntimeDiscovery discovery;
  discovery.IntNames = std::move(walk.int_names);
  for (const std::string& name : walk.value_names) {
    if (name == "SAN" || name == "XP" || name == "LEVEL" || name == "BOLD" || name == "SMART" ||
        name == "SWEET" || walk.attributes.contains(name)) {
      continue;
    }
    discovery.IntNames.insert(name);
  }
  discovery.Attributes.assign(walk.attributes.begin(), walk.attributes.end());
  return discovery;
}

std::shared_ptr<DiscoveryCache> NewDiscoveryCache() { return std::make_shared<DiscoveryCache>(); }

RuntimeDiscovery RuntimeDiscoveryOf(const Bundle& bundle) {
  // A bundle moved from has no cache: it is scanned each time.
  if (bundle.Discovery == nullptr) return DiscoverRuntimeState(bundle);
  DiscoveryCache& cache = *bundle.Discovery;
  std::call_once(cache.made, [&] { cache.discovery = DiscoverRuntimeState(bundle); });
  return cache.discovery;
}

}  // namespace player
