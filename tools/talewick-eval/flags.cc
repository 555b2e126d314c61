/*
 * Parses command-line flags and writes their values straight into the caller's variables.
 * Registration stores a default in the target, wraps the pointer in a FlagValue and hands it to
 * Define, which files it by name with its default as text. Parse then walks the arguments, looks
 * each name up in that map and passes the text to the value's Set, so the targets must outlive the
 * parsing. Problems go through Failure, which prints the message and the listing before returning
 * the error. Flags have to be registered before Parse, since an unknown name is an error.
 */
#include "flags.h"

#include <limits>

#include "support/quote.h"
#include "support/strings.h"

namespace talewick {
namespace {

using support::Cat;

class StringValue final : public FlagValue {
 public:
  explicit StringValue(std::string* target) : target_(target) {}
  support::Status Set(std::string_view text) override {
    *target_ = std::string(text);
    return {};
  }
  std::string String() const override { return *target_; }

 private:
  std::string* target_;
};

class Int64Value final : public FlagValue {
 public:
  explicit Int64Value(std::int64_t* target) : target_(target) {}
  support::Status Set(std::string_view text) override {
    // The target is written only after the whole text has parsed, so a bad value leaves the
    // earlier one in place.
    auto parsed = ParseFlagInteger(text);
    if (!parsed) return support::Fail(parsed.error());
    *target_ = *parsed;
    return {};
  }
  std::string String() const override { return std::to_string(*target_); }

 private:
  std::int64_t* target_;
};

class BoolValue final : public FlagValue {
 public:
  explicit BoolValue(bool* target) : target_(target) {}
  support::Status Set(std::string_view text) override {
    // Only these four exact spellings count; "yes" or "TRUE" is a parse error and leaves the
    // target as it was.
    if (text == "true" || text == "1") {
      *target_ = true;
    } else if (text == "false" || text == "0") {
      *target_ = false;
    } else {
      return support::Fail("parse error");
    }
    return {};
  }
  std::string String() const override { return *target_ ? "true" : "false"; }

 private:
  bool* target_;
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Underscores may only stand between digits, or between a base prefix and
// a digit.
bool UnderscoresOK(std::string_view text) {
  // Holds the kind of the last character read. In "1__0" the second underscore finds '_' instead
  // of '0' and fails; in "0x_ff" the prefix has already set '0', so the underscore passes.
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  bool hex = false;
  if (text.size() >= 2 && text[0] == '0' &&
      (Lower(text[1]) == 'b' || Lower(text[1]) == 'o' || Lower(text[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = Lower(text[1]) == 'x';
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || (hex && Lower(c) >= 'a' && Lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

}  // namespace

bool IsHelpRequested(const support::Error& error) {
  return error.Is(support::ErrorId::kHelpRequested);
}

// The sign comes off first and the digits build an unsigned magnitude, so that 2^63 can be held
// before the sign decides whether it fits.
support::Result<std::int64_t> ParseFlagInteger(std::string_view text) {
  const auto syntax = [] { return support::Fail("parse error"); };
  const auto range = [] { return support::Fail("value out of range"); };
  if (text.empty()) return syntax();
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return syntax();
  const std::string_view unsigned_text = text;

  unsigned base = 10;
  if (text[0] == '0') {
    // A prefix needs at least one character after it. A bare "0x" goes to the last branch instead,
    // where 'x' becomes digit 33 and is rejected as a syntax error.
    if (text.size() >= 3 && Lower(text[1]) == 'b') {
      base = 2;
      text.remove_prefix(2);
    } else if (text.size() >= 3 && Lower(text[1]) == 'o') {
      base = 8;
      text.remove_prefix(2);
    } else if (text.size() >= 3 && Lower(text[1]) == 'x') {
      base = 16;
      text.remove_prefix(2);
    } else {
      // "0" leaves nothing to read and yields 0; "042" yields 4 * 8 + 2 = 34.
      base = 8;
      text.remove_prefix(1);
    }
  }

  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // A value below cutoff can be multiplied by base without wrapping. For base 10 cutoff is
  // 1844674407370955162, and 1844674407370955161 * 10 = 18446744073709551610 still fits.
  const std::uint64_t cutoff = kMax / base + 1;
  std::uint64_t value = 0;
  bool underscores = false;
  for (const char c : text) {
    unsigned digit = 0;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (Lower(c) >= 'a' && Lower(c) <= 'z') {
      digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
    } else {
      return syntax();
    }
    if (digit >= base) return syntax();
    if (value >= cutoff) return range();
    value *= base;
    const std::uint64_t next = value + digit;
    // The product fits but the sum may still wrap: 18446744073709551610 + 9 becomes 3, which is
    // smaller than value.
    if (next < value) return range();
    value = next;
  }
  // Checked on the text with its prefix, because an underscore may follow "0x" but may not start a
  // plain number.
  if (underscores && !UnderscoresOK(unsigned_text)) return syntax();

  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (!negative && value >= kLimit) return range();
  if (negative && value > kLimit) return range();
  // The magnitude 2^63 is handled apart because negating it as a signed 64-bit number would
  // overflow.
  if (negative)
    return value == kLimit ? std::numeric_limits<std::int64_t>::min()
                           : -static_cast<std::int64_t>(value);
  return static_cast<std::int64_t>(value);
}

void FlagSet::Define(std::string name, std::unique_ptr<FlagValue> value, FlagKind kind,
                     std::string usage) {
  Flag flag;
  // Read before the move below empties value, which must not be null. The text is a snapshot, so
  // later Set calls do not change the default in the listing.
  flag.default_text = value->String();
  flag.value = std::move(value);
  flag.kind = kind;
  flag.usage = std::move(usage);
  // Defining a name again replaces the earlier flag.
  flags_[std::move(name)] = std::move(flag);
}

void FlagSet::StringVar(std::string* target, std::string name, std::string default_value,
                        std::string usage) {
  *target = std::move(default_value);
  Define(std::move(name), std::make_unique<StringValue>(target), FlagKind::kString,
         std::move(usage));
}

void FlagSet::Int64Var(std::int64_t* target, std::string name, std::int64_t default_value,
                       std::string usage) {
  *target = default_value;
  Define(std::move(name), std::make_unique<Int64Value>(target), FlagKind::kInt, std::move(usage));
}

void FlagSet::BoolVar(bool* target, std::string name, bool default_value, std::string usage) {
  *target = default_value;
  Define(std::move(name), std::make_unique<BoolValue>(target), FlagKind::kBool, std::move(usage));
}

// No default is written here: the listing shows what the value's String returned at registration.
void FlagSet::Var(std::unique_ptr<FlagValue> value, std::string name, std::string usage) {
  Define(std::move(name), std::move(value), FlagKind::kValue, std::move(usage));
}

support::Status FlagSet::Failure(std::string message) const {
  output_ << message << '\n';
  PrintUsage();
  return support::Fail(std::move(message));
}

// Flags take effect one by one, so those before a failing argument keep their new values.
support::Status FlagSet::Parse(std::span<const std::string> arguments) {
  std::size_t next = 0;
  while (next < arguments.size()) {
    const std::string& argument = arguments[next];
    if (argument.size() < 2 || argument[0] != '-') break;  // includes a lone "-"
    std::size_t dashes = 1;
    if (argument[1] == '-') {
      dashes = 2;
      if (argument.size() == 2) {  // "--" ends the flags and is dropped
        ++next;
        break;
      }
    }
    std::string name = argument.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Failure(Cat("bad flag syntax: ", argument));
    }
    ++next;
    bool has_value = false;
    std::string value;
    // The first "=" splits, so "--text=b=c" gives "b=c". In "--number=" the empty value counts as
    // given, and the next argument is not taken.
    if (const std::size_t equals = name.find('=', 1); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    const auto found = flags_.find(name);
    // Help is recognised only after the lookup fails, so a set may define its own "h" or "help".
    if (found == flags_.end()) {
      if (name == "help" || name == "h") {
        PrintUsage();
        return support::Fail(std::string(kHelpRequested), support::ErrorId::kHelpRequested);
      }
      return Failure(Cat("flag provided but not defined: -", name));
    }
    // Has to come before the step that takes the next argument, or "--migrate story.json" would
    // consume the file name as the switch's value.
    if (!has_value && found->second.kind == FlagKind::kBool) {
      value = "true";
      has_value = true;
    }
    if (!has_value && next < arguments.size()) {
      value = arguments[next++];  // the next argument, whatever it looks like
      has_value = true;
    }
    if (!has_value) return Failure(Cat("flag needs an argument: -", name));
    if (auto set = found->second.value->Set(value); !set) {
      return Failure(Cat("invalid value ", support::Quote(value), " for flag -", name, ": ",
                         set.error().message()));
    }
  }
  // Reached only on success; after a failure Args still returns what it held before.
  remaining_.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  return {};
}

void FlagSet::PrintUsage() const {
  if (name_.empty()) {
    output_ << "Usage:\n";
  } else {
    output_ << "Usage of " << name_ << ":\n";
  }
  PrintDefaults();
}

void FlagSet::PrintDefaults() const {
  for (const auto& [name, flag] : flags_) {
    std::string line = Cat("  -", name);
    switch (flag.kind) {
      case FlagKind::kString:
        line += " string";
        break;
      case FlagKind::kInt:
        line += " int";
        break;
      case FlagKind::kValue:
        line += " value";
        break;
      case FlagKind::kBool:
        break;
    }
    // Short names fit before the help text; every real name is longer.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string usage = flag.usage;
    // Each line break grows to six characters, a break, four spaces and a tab. Searching on from
    // at + 6 skips the inserted break, which would otherwise be found again without end.
    for (std::size_t at = usage.find('\n'); at != std::string::npos;
         at = usage.find('\n', at + 6)) {
      usage.replace(at, 1, "\n    \t");
    }
    line += usage;
    const std::string_view zero = flag.kind == FlagKind::kInt    ? "0"
                                  : flag.kind == FlagKind::kBool ? "false"
                                                                 : "";
    // Zero defaults are left out; kString and kValue flags count as zero when their text is empty.
    if (flag.default_text != zero) {
      line += flag.kind == FlagKind::kString
                  ? Cat(" (default ", support::Quote(flag.default_text), ")")
                  : Cat(" (default ", flag.default_text, ")");
    }
    output_ << line << '\n';
  }
}

}  // namespace talewick
