// The reader's attribute values by normalised name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

namespace player {

// Attribute values by name, in byte order. The account is copied into a
// snapshot at every moment, while its values change only when a check first
// names an attribute or the reader spends level-up points; so copies share
// one map that never changes, and a change makes a new map for the sheet
// changed. A snapshot never sees a change made after it was taken, and
// copies may be read and dropped on any threads.
class AttributeSheet {
 public:
  using Map = std::map<std::string, std::int64_t>;
  using value_type = Map::value_type;
  using const_iterator = Map::const_iterator;
  using iterator = const_iterator;  // values change only through Set

  AttributeSheet() = default;
  explicit AttributeSheet(Map values);
  AttributeSheet(std::initializer_list<value_type> values) : AttributeSheet(Map(values)) {}

  [[nodiscard]] const Map& Values() const;
  [[nodiscard]] const_iterator begin() const { return Values().begin(); }
  [[nodiscard]] const_iterator end() const { return Values().end(); }
  [[nodiscard]] std::size_t size() const { return Values().size(); }
  [[nodiscard]] bool empty() const { return Values().empty(); }
  [[nodiscard]] const_iterator find(const std::string& name) const { return Values().find(name); }
  [[nodiscard]] bool contains(const std::string& name) const { return Values().contains(name); }
  [[nodiscard]] std::size_t count(const std::string& name) const { return Values().count(name); }
  // name must be present.
  [[nodiscard]] std::int64_t at(const std::string& name) const { return Values().at(name); }

  // Sets one value (adding the name when missing), for this sheet only.
  void Set(const std::string& name, std::int64_t value);
  // Gives this sheet a map of its own, with the same values. Copies on
  // different threads that share one map all count references to it; a
  // thread that copies from its own sheet counts on its own.
  void Unshare() { *this = AttributeSheet(Values()); }
  // Whether the two read one map (copies do until either changes).
  [[nodiscard]] bool SharesValuesWith(const AttributeSheet& other) const {
    return values_ != nullptr && values_ == other.values_;
  }

  friend bool operator==(const AttributeSheet& left, const AttributeSheet& right) {
    return left.values_ == right.values_ || left.Values() == right.Values();
  }
  friend bool operator==(const AttributeSheet& left, const Map& right) {
    return left.Values() == right;
  }

 private:
  std::shared_ptr<const Map> values_;  // null for no attributes
};

}  // namespace player
