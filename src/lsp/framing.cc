/*
 * Splits a byte stream into length-prefixed messages and writes them in the same form. Reading
 * gathers header lines up to an empty one, then takes exactly the announced number of body bytes.
 * A problem in a header is remembered rather than returned at once, so the rest of the block is
 * still consumed. Input that stops before the frame is complete yields a kEnd frame.
 */
#include "lsp/framing.h"

#include <charconv>
#include <optional>

namespace lsp {
namespace {

enum class LineKind { kLine, kTooLong, kEnd };

// One header line without its CRLF (a bare LF is accepted too).
LineKind readHeaderLine(std::istream& in, std::string& line) {
  line.clear();
  bool tooLong = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return tooLong ? LineKind::kTooLong : LineKind::kLine;
    }
    // Bytes past the limit are dropped but still read up to the line feed, so the next call starts
    // on a new line.
    if (line.size() < kMaxHeaderLineBytes) {
      line.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  return LineKind::kEnd;
}

bool equalsIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(left[i]) != lower(right[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole text must be a decimal number that fits: an empty value, "12x", "-1" and an
// overflowing number all give nothing.
std::optional<std::size_t> parseLength(std::string_view text) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Skips count bytes of input; false when the input ends first.
bool skipBytes(std::istream& in, std::size_t count) {
  in.ignore(static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(in.gcount()) == count;
}

}  // namespace

Frame ReadFrame(std::istream& in) {
  std::optional<std::size_t> length;
  std::string problem;
  std::string line;
  bool sawHeader = false;
  while (true) {
    const LineKind kind = readHeaderLine(in, line);
    if (kind == LineKind::kEnd) return Frame{};
    if (kind == LineKind::kTooLong) {
      problem = "header line too long";
      // An overlong line counts as a header, so the empty line after it ends the block instead of
      // being skipped as a stray one.
      sawHeader = true;
      continue;
    }
    if (line.empty()) {
      if (!sawHeader) continue;  // stray line breaks between messages
      break;
    }
    sawHeader = true;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      problem = "header line without a colon";
      continue;
    }
    const std::string_view name = trimmed(std::string_view(line).substr(0, colon));
    const std::string_view value = trimmed(std::string_view(line).substr(colon + 1));
    if (equalsIgnoringCase(name, "Content-Length")) {
      length = parseLength(value);
      if (!length) problem = "Content-Length is not a number";
    }
  }
  if (problem.empty() && !length) problem = "no Content-Length header";
  if (!problem.empty()) return Frame{FrameKind::kMalformed, {}, problem};
  // Checked before the body is allocated; a refused body is read past without being stored.
  if (*length > kMaxBodyBytes) {
    if (!skipBytes(in, *length)) return Frame{};
    return Frame{FrameKind::kMalformed, {}, "message body too large"};
  }
  Frame frame{FrameKind::kMessage, std::string(*length, '\0'), {}};
  in.read(frame.Body.data(), static_cast<std::streamsize>(*length));
  // A body cut short is dropped rather than passed on in part.
  if (static_cast<std::size_t>(in.gcount()) != *length) return Frame{};
  return frame;
}

void WriteFrame(std::ostream& out, std::string_view body) {
  // The size counts bytes, as the header requires, not characters.
  out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
  out.flush();
}

}  // namespace lsp
