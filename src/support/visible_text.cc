#include "support/visible_text.h"

namespace support {
namespace {

constexpr unsigned char kDelete = 0x7f;
// C1 controls are U+0080 to U+009F: in UTF-8 the lead byte 0xC2 followed by
// 0x80 to 0x9F.
constexpr unsigned char kC1Lead = 0xc2;

bool isShownC0(unsigned char byte) { return byte < 0x20 && byte != '\n' && byte != '\t'; }

bool isC1Continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0x9f; }

// The width of the control that starts at text[i], or 0 when none does.
std::size_t controlWidth(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (isShownC0(byte) || byte == kDelete) return 1;
  if (byte == kC1Lead && i + 1 < text.size() &&
      isC1Continuation(static_cast<unsigned char>(text[i + 1]))) {
    return 2;
  }
  return 0;
}

}  // namespace

bool HasTerminalControls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (controlWidth(text, i) != 0) return true;
  }
  return false;
}

std::string ShowTerminalControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t width = controlWidth(text, i);
    if (width == 0) {
      shown += text[i];
      ++i;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (width == 2) {
      shown += "\xef\xbf\xbd";  // U+FFFD
    } else if (byte == kDelete) {
      shown += "\xe2\x90\xa1";  // U+2421 SYMBOL FOR DELETE
    } else {
      // U+2400 + byte: E2 90 (80 + byte).
      shown += '\xe2';
      shown += '\x90';
      shown += static_cast<char>(0x80 + byte);
    }
    i += width;
  }
  return shown;
}

}  // namespace support
