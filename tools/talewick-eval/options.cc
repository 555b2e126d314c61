/*
 * Turns command-line text into the option values of the play and session commands. Each handler
 * class holds a plain pointer to a variable of its caller and writes to it from Set, so that
 * variable must outlive the flag. Set checks the whole text before it writes, so a refused value
 * leaves the variable as it was. DeclareStoryFlags binds the flags both commands take to one
 * StoryOptions, with the compiler's default read from the environment, and CleanPath normalizes
 * paths by their text alone.
 */
#include "options.h"

#include <cstdlib>

#include "support/decimal.h"
#include "support/strings.h"

namespace talewick {
namespace {

using support::Cat;

// Attribute values outside this range cannot be represented in the account.
constexpr std::int64_t kAttributeMax = 24;

class AttributeValue final : public FlagValue {
 public:
  explicit AttributeValue(std::map<std::string, std::int64_t>* attributes)
      : attributes_(attributes) {}

  support::Status Set(std::string_view text) override {
    // Only the first equals sign separates, so "x=y=3" has the name "x" and the value "y=3", which
    // then fails as a number.
    const std::size_t equals = text.find('=');
    const std::string name(
        support::TrimSpace(equals == std::string_view::npos ? text : text.substr(0, equals)));
    if (equals == std::string_view::npos || name.empty()) {
      return support::Fail("attribute must use NAME=VALUE");
    }
    // A leading plus sign is accepted. A number too large for the type is a failure and is not
    // clamped, so it gets the same message as any other bad value.
    const auto value =
        support::ParseSignedDecimal(support::TrimSpace(text.substr(equals + 1)),
                                    support::Sign::kOptional, support::Overflow::kFail);
    if (!value || *value < 0 || *value > kAttributeMax) {
      // The message spells out 24, so it has to change together with kAttributeMax.
      return support::Fail(Cat("attribute ", name, " must be an integer from 0 to 24"));
    }
    (*attributes_)[name] = *value;
    return {};
  }
  std::string String() const override { return ""; }

 private:
  std::map<std::string, std::int64_t>* attributes_;
};

class AddressListValue final : public FlagValue {
 public:
  explicit AddressListValue(std::vector<std::string>* addresses) : addresses_(addresses) {}

  support::Status Set(std::string_view text) override {
    if (support::TrimSpace(text).empty()) return support::Fail("episode address cannot be empty");
    // Trimming serves only the blank test; the text is stored with its spaces, as they may belong
    // to a file name.
    addresses_->emplace_back(text);
    return {};
  }
  std::string String() const override { return support::Join(*addresses_, ","); }

 private:
  std::vector<std::string>* addresses_;
};

class FormatValue final : public FlagValue {
 public:
  explicit FormatValue(OutputFormat* format) : format_(format) {}

  support::Status Set(std::string_view text) override {
    if (text == "text") {
      *format_ = OutputFormat::kText;
    } else if (text == "json") {
      *format_ = OutputFormat::kJSON;
    } else {
      return support::Fail("format must be text or json");
    }
    return {};
  }
  std::string String() const override {
    switch (*format_) {
      case OutputFormat::kText:
        return "text";
      case OutputFormat::kJSON:
        return "json";
    }
    // Reached only if the variable holds a value outside the enumeration; it keeps every path
    // returning a string.
    return "";
  }

 private:
  OutputFormat* format_;
};

}  // namespace

std::unique_ptr<FlagValue> FormatFlag(OutputFormat* format) {
  return std::make_unique<FormatValue>(format);
}

std::string EnvironmentOr(std::string_view name, std::string_view fallback) {
  // A string_view need not end in a null character, which getenv requires, hence the temporary
  // string.
  const char* value = std::getenv(std::string(name).c_str());
  // An unset variable counts as a blank one. The view points into the environment's own storage,
  // so the function returns a copy.
  const std::string_view trimmed = value == nullptr ? "" : support::TrimSpace(value);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

std::string DefaultCompilerBinary() { return EnvironmentOr(kCompilerEnvironment, "dsc"); }

std::unique_ptr<FlagValue> AttributeFlag(std::map<std::string, std::int64_t>* attributes) {
  return std::make_unique<AttributeValue>(attributes);
}

std::unique_ptr<FlagValue> AddressListFlag(std::vector<std::string>* addresses) {
  return std::make_unique<AddressListValue>(addresses);
}

void DeclareStoryFlags(FlagSet& flags, StoryOptions& options, StoryCommand command) {
  flags.StringVar(&options.assets, "assets", "",
                  "optional local path or URL to assets mapping JSON");
  flags.StringVar(&options.compiler_binary, "dsc", DefaultCompilerBinary(),
                  "local dsc compiler binary");
  flags.StringVar(&options.start, "start", "",
                  "start episode_id when the JSON contains multiple episodes");
  flags.Int64Var(&options.seed, "seed", 42, "deterministic D20 random seed");
  // The two listings have always worded the example differently.
  std::string attribute_usage;
  // There is no default case, so a new StoryCommand without wording here would leave the usage
  // text empty.
  switch (command) {
    case StoryCommand::kPlay:
      attribute_usage = "account attribute override, repeatable (for example BOLD=12)";
      break;
    case StoryCommand::kSessionStart:
      attribute_usage = "account attribute override, repeatable (BOLD=12)";
      break;
  }
  flags.Var(AttributeFlag(&options.attributes), "attr", std::move(attribute_usage));
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> elements;
  for (const std::string_view element : support::Split(path, "/")) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A ".." cancels the name before it but never an earlier "..": "a/../.." first drops "a",
      // then keeps the second ".." and gives "..". On a rooted path with nothing left to cancel it
      // is dropped, so "/../a" gives "/a".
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
  // Empty here means that a relative path cancelled out entirely, as "a/.." does; a rooted path
  // still has its "/".
  return clean.empty() ? "." : clean;
}

}  // namespace talewick
