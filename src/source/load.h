// Story inputs by address: standard input ("-"), http/https URLs and local
// paths, each read whole into memory under one size cap.
#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "support/result.h"

namespace source {

// Every document is held in memory whole; the cap bounds that memory,
// whatever the origin. A document of exactly this size is accepted.
inline constexpr std::size_t kMaxDocumentBytes = 33554432;

// Overall limit of one fetch: connecting, redirects and the body together.
// A story server that takes longer is treated as down rather than waited on.
inline constexpr std::chrono::milliseconds kFetchTimeLimit = std::chrono::seconds(30);

struct Document {
  std::string Name;  // display name for progress lines
  std::string Data;  // the full content
};

// What a load may use besides the address.
struct LoadContext {
  std::istream* standard_input = nullptr;  // read for "-"; required for that address
  std::chrono::milliseconds fetch_time_limit = kFetchTimeLimit;
};

// Reads one address: "-" is standard input (named "stdin.ds"), an http or
// https URL is fetched, anything else is a local path.
[[nodiscard]] support::Result<Document> Load(const LoadContext& context, std::string_view address);

// True when the bytes, past leading white space, start with "{" or "[".
// Nothing else is examined: such a document is taken as EpisodeJSON and
// anything else as Dusk Script source to compile.
bool IsJSON(std::string_view bytes);

// The last element of a slash-separated path, trailing slashes ignored;
// empty for an empty or all-slash path.
std::string FileName(std::string_view path);

}  // namespace source
