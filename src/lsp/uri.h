// file: URIs and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lsp {

// The absolute path of a "file://" URI, percent escapes decoded; nothing
// for another scheme, a host other than localhost, or a broken escape.
[[nodiscard]] std::optional<std::string> PathOfUri(std::string_view uri);

// The "file://" URI of an absolute path, with every byte outside the
// unreserved set and "/" percent-escaped.
[[nodiscard]] std::string UriOfPath(std::string_view path);

}  // namespace lsp
