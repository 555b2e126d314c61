#include "options.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

#include "support/strings.h"

namespace talewick {
namespace {

using support::Cat;

// Attribute values outside this range cannot be represented in the account.
constexpr std::int64_t kAttributeMax = 24;

// A decimal integer with an optional sign and nothing around it.
std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (magnitude > kLimit || (!negative && magnitude == kLimit)) return std::nullopt;
  if (negative) {
    return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude);
}

class AttributeFlag final : public FlagValue {
 public:
  explicit AttributeFlag(std::map<std::string, std::int64_t>* attributes)
      : attributes_(attributes) {}

  support::Status Set(std::string_view text) override {
    const std::size_t equals = text.find('=');
    const std::string name(
        support::TrimSpace(equals == std::string_view::npos ? text : text.substr(0, equals)));
    if (equals == std::string_view::npos || name.empty()) {
      return support::Fail("attribute must use NAME=VALUE");
    }
    const std::optional<std::int64_t> value =
        ParseDecimal(support::TrimSpace(text.substr(equals + 1)));
    if (!value || *value < 0 || *value > kAttributeMax) {
      return support::Fail(Cat("attribute ", name, " must be an integer from 0 to 24"));
    }
    (*attributes_)[name] = *value;
    return {};
  }
  std::string String() const override { return ""; }

 private:
  std::map<std::string, std::int64_t>* attributes_;
};

class AddressListFlag final : public FlagValue {
 public:
  explicit AddressListFlag(std::vector<std::string>* addresses) : addresses_(addresses) {}

  support::Status Set(std::string_view text) override {
    if (support::TrimSpace(text).empty()) return support::Fail("episode address cannot be empty");
    addresses_->emplace_back(text);
    return {};
  }
  std::string String() const override { return support::Join(*addresses_, ","); }

 private:
  std::vector<std::string>* addresses_;
};

}  // namespace

std::string envOr(std::string_view name, std::string_view fallback) {
  const char* value = std::getenv(std::string(name).c_str());
  const std::string_view trimmed = value == nullptr ? "" : support::TrimSpace(value);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

std::string DefaultCompilerBinary() { return envOr(kCompilerEnvironment, "dsc"); }

std::unique_ptr<FlagValue> attrFlag(std::map<std::string, std::int64_t>* attributes) {
  return std::make_unique<AttributeFlag>(attributes);
}

std::unique_ptr<FlagValue> addressListFlag(std::vector<std::string>* addresses) {
  return std::make_unique<AddressListFlag>(addresses);
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> elements;
  for (const std::string_view element : support::Split(path, "/")) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);  // a relative path may climb above its start
      }
      continue;
    }
    elements.push_back(element);
  }
  std::string clean = rooted ? "/" : "";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) clean += '/';
    clean += elements[i];
  }
  return clean.empty() ? "." : clean;
}

}  // namespace talewick
