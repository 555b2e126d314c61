#include "support/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

TEST(ShowTerminalControlsTest, ControlsBecomeVisibleStandIns) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"plain text, tab\tand newline\n", "plain text, tab\tand newline\n"},
      {"\x1b[2J", "\xe2\x90\x9b[2J"},                            // ESC as U+241B
      {"\x1b]0;pwned\x07", "\xe2\x90\x9b]0;pwned\xe2\x90\x87"},  // BEL as U+2407
      {"a\rb\bc",
       "a\xe2\x90\x8d"
       "b\xe2\x90\x88"
       "c"},  // CR U+240D, BS U+2408
      {std::string("nul\0x", 5), "nul\xe2\x90\x80x"},
      {"\x1f\x7f", "\xe2\x90\x9f\xe2\x90\xa1"},  // US U+241F, DEL U+2421
      {"csi\xc2\x9b"
       "2J",
       "csi\xef\xbf\xbd"
       "2J"},  // C1 CSI as U+FFFD
      {"\xc2\x80\xc2\x9f", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94", "caf\xc3\xa9 \xc2\xa0 \xe2\x80\x94"},  // kept
      {"\xc2", "\xc2"},  // a lone lead byte stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowTerminalControls(c.text), c.want) << c.text;
    EXPECT_EQ(HasTerminalControls(c.text), c.text != c.want) << c.text;
  }
}

}  // namespace
}  // namespace support
