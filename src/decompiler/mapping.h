// Rebuilding the asset mapping file from the URLs found in EpisodeJSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decompiler/warning.h"

namespace decompiler {

// The six groups of a mapping file, in the order they are written. Each
// group's name is also the directory segment expected in its URLs.
enum class AssetGroup { kBg, kCharacters, kMusic, kSfx, kCg, kMinigames };

[[nodiscard]] std::string_view groupName(AssetGroup group);

// One asset reference met while writing sources.
struct AssetRecord {
  AssetGroup group;
  std::string character;  // only for kCharacters (may be empty)
  std::string name;       // the asset name, or the pose for kCharacters
  std::string url;
};

// The URL prefix shared by the records: per URL, the text before its first
// "/<segment>/" without trailing "/"; one common candidate is the base,
// differing ones are cut to their longest common prefix and then back to a
// URL directory. Empty when no URL holds its segment.
[[nodiscard]] std::string deriveBaseURL(const std::vector<AssetRecord>& records);

// Drops trailing "/", then cuts at the last "/" after the scheme separator
// (if any); a text without such a "/" stays whole.
[[nodiscard]] std::string trimToURLDirectory(std::string_view text);

// The path of url below base: the rest after "base/"; else the URL from its
// "/<segment>/" on, without the leading "/"; else the URL without leading "/".
[[nodiscard]] std::string relativeAssetPath(std::string_view url, std::string_view base,
                                            std::string_view segment);

// The mapping file text (fixed outer layout, sorted tables, final newline).
// A name met again with a different path keeps the first and adds a
// warning to warnings.
[[nodiscard]] std::string writeMapping(const std::vector<AssetRecord>& records,
                                       std::vector<Warning>& warnings);

}  // namespace decompiler
