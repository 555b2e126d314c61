/*
 * Converts between file URIs and absolute paths, working on single bytes in both directions.
 * Decoding strips the scheme and an optional localhost, then turns each percent escape into one
 * byte up to the first query or fragment mark. Encoding escapes per byte, so a two-byte UTF-8
 * character becomes two escapes.
 */
#include "lsp/uri.h"

namespace lsp {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::optional<std::string> PathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  constexpr std::string_view kLocalhost = "localhost";
  if (uri.substr(0, kLocalhost.size()) == kLocalhost) uri.remove_prefix(kLocalhost.size());
  if (uri.empty() || uri.front() != '/') return std::nullopt;
  std::string path;
  path.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '?' || uri[i] == '#') break;
    if (uri[i] != '%') {
      path.push_back(uri[i]);
      continue;
    }
    if (i + 2 >= uri.size()) return std::nullopt;
    const int high = hexValue(uri[i + 1]);
    const int low = hexValue(uri[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char byte = static_cast<char>(high * 16 + low);
    if (byte == '\0') return std::nullopt;  // no path holds a NUL byte
    path.push_back(byte);
    i += 2;
  }
  return path;
}

std::string UriOfPath(std::string_view path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    if (unreserved(c)) {
      uri.push_back(c);
      continue;
    }
    // Where char is signed, byte 0xC3 is negative and would index before kHex; unsigned, it gives
    // "%C3".
    const auto byte = static_cast<unsigned char>(c);
    uri.push_back('%');
    uri.push_back(kHex[byte >> 4]);
    uri.push_back(kHex[byte & 15]);
  }
  return uri;
}

}  // namespace lsp
