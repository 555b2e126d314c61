#include "gathered_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace dsc {
namespace {

// A stream buffer without a buffer of its own, as the standard error
// stream's is: it counts the writes that reach it.
class CountingBuffer : public std::streambuf {
 public:
  std::string text;
  int writes = 0;

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    ++writes;
    text.append(bytes, static_cast<std::size_t>(count));
    return count;
  }
  int_type overflow(int_type byte) override {
    if (byte == traits_type::eof()) return traits_type::not_eof(byte);
    ++writes;
    text += traits_type::to_char_type(byte);
    return byte;
  }
};

// Every line reaches the stream once, in order, in a few writes; a long
// report is written as it grows, not held whole; the lines after a Finish
// follow it, and the end of the scope writes the rest.
TEST(GatheredLinesTest, WritesEveryLineOnceInOrderInFewWrites) {
  CountingBuffer buffer;
  std::ostream out(&buffer);
  std::string expected;
  constexpr int kLines = 20000;  // about a megabyte
  {
    GatheredLines lines(out);
    for (int i = 0; i < kLines; ++i) {
      lines.Add("fixed: line ", i, ": stripped trailing whitespace");
      expected += "fixed: line " + std::to_string(i) + ": stripped trailing whitespace\n";
    }
    EXPECT_FALSE(buffer.text.empty());
    EXPECT_TRUE(expected.starts_with(buffer.text));
    lines.Finish();
    EXPECT_EQ(buffer.text, expected);
    EXPECT_LT(buffer.writes, kLines / 100);
    lines.Add("after");
  }
  EXPECT_EQ(buffer.text, expected + "after\n");
}

}  // namespace
}  // namespace dsc
