#include "player/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/strings.h"
#include "support/unicode.h"

namespace player {
namespace {

// The rule for any text, which the ASCII path must match byte for byte.
std::string General(std::string_view name) { return support::ToUpper(support::TrimSpace(name)); }

TEST(NormalTest, TrimsAndUpperCases) {
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  const Case cases[] = {
      {" bold ", "BOLD"},
      {"\t\n\v\f\rTrust\r\n", "TRUST"},
      {"a b", "A B"},
      {"", ""},
      {" \t ", ""},
      {"x\x1f", "X\x1f"},                  // a control byte that is not white space stays
      {"\u00a0bold\u2028", "BOLD"},        // white space outside ASCII
      {"\u00e9t\u00e9", "\u00c9T\u00c9"},  // letters outside ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Normal(c.name), c.want) << c.name;
    EXPECT_EQ(NormalAttribute(c.name), c.want) << c.name;
  }
}

TEST(NormalTest, EveryAsciiByteGivesWhatTheGeneralRuleGives) {
  for (int byte = 0; byte < 0x80; ++byte) {
    const char c = static_cast<char>(byte);
    for (const std::string& name :
         {std::string(1, c), std::string{c, 'a', c}, std::string{'z', c, 'Q'}}) {
      EXPECT_EQ(Normal(name), General(name)) << "byte " << byte;
    }
  }
}

}  // namespace
}  // namespace player
