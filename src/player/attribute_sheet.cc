#include "player/attribute_sheet.h"

#include <utility>

namespace player {

AttributeSheet::AttributeSheet(Map values) {
  if (!values.empty()) values_ = std::make_shared<const Map>(std::move(values));
}

const AttributeSheet::Map& AttributeSheet::Values() const {
  static const Map kNone;
  return values_ != nullptr ? *values_ : kNone;
}

void AttributeSheet::Set(const std::string& name, std::int64_t value) {
  // The shared map is never written: other copies may be reading it.
  auto changed = std::make_shared<Map>(Values());
  (*changed)[name] = value;
  values_ = std::move(changed);
}

}  // namespace player
