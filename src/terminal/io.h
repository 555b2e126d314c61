// The terminal loop's input and output, kept behind two small interfaces so
// the loop runs the same against a terminal, a pipe or a test script.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace terminal {

class LineReader {
 public:
  virtual ~LineReader() = default;
  // The next line without its newline; a last line without one is still a
  // line. Nothing at the end of input.
  [[nodiscard]] virtual support::Result<std::optional<std::string>> ReadLine() = 0;
};

class TextWriter {
 public:
  virtual ~TextWriter() = default;
  virtual void Write(std::string_view text) = 0;
  // Called before every read, so a prompt is on the screen while the loop waits.
  virtual void Flush() = 0;
};

class StreamLineReader final : public LineReader {
 public:
  explicit StreamLineReader(std::istream& in) : in_(in) {}
  support::Result<std::optional<std::string>> ReadLine() override;

 private:
  std::istream& in_;
};

class StreamTextWriter final : public TextWriter {
 public:
  explicit StreamTextWriter(std::ostream& out) : out_(out) {}
  void Write(std::string_view text) override;
  void Flush() override;

 private:
  std::ostream& out_;
};

}  // namespace terminal
