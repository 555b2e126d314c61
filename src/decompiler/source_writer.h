// Accumulates the text of one source file, line by line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace decompiler {

class SourceWriter {
 public:
  // Appends indent times two spaces, the pieces in order, and a newline.
  template <class... Pieces>
  void line(int indent, const Pieces&... pieces) {
    text_.append(static_cast<std::size_t>(indent) * 2, ' ');
    (append(pieces), ...);
    text_ += '\n';
  }

  void blank() { text_ += '\n'; }

  std::string take() { return std::move(text_); }

 private:
  void append(std::string_view piece) { text_ += piece; }
  void append(const char* piece) { text_ += piece; }
  void append(const std::string& piece) { text_ += piece; }
  void append(std::int64_t number) { text_ += std::to_string(number); }

  std::string text_;
};

}  // namespace decompiler
