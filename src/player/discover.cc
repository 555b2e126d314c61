#include "player/discover.h"

#include <algorithm>
#include <set>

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
  std::vector<json::Value> pending;  // explicit stack: documents nest deeply

  void visit(const json::Value& root) {
    if (root.IsArray() || root.IsObject()) pending.push_back(root);
    while (!pending.empty()) {
      const json::Value value = pending.back();
      pending.pop_back();
      const std::size_t count = value.size();
      if (value.IsArray()) {
        for (std::size_t i = 0; i < count; ++i) pushContainer(value[i]);
      } else {
        inspect(value, count);
      }
    }
  }

  void pushContainer(const json::Value& value) {
    const json::Type type = value.type();
    if (type == json::Type::kArray || type == json::Type::kObject) pending.push_back(value);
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
    const bool named = name && name->IsString() && !support::TrimSpace(name->AsString()).empty();
    if (named && is(kind, "value")) value_names.insert(Normal(name->AsString()));
    if (named && is(type, "signal") && is(kind, "int")) int_names.insert(Normal(name->AsString()));
    if (check && check->IsObject()) {
      if (const auto attr = NonBlankString(*check, "attr")) attributes.insert(NormalAttr(*attr));
    }
  }
};

}  // namespace

RuntimeDiscovery discoverRuntimeState(const Bundle& bundle) {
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

}  // namespace player
