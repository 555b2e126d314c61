// File names for decompiled episodes.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace decompiler {

// Keeps Unicode letters, decimal digits, "-", "." and "_"; every run of
// other characters becomes one "_"; "_" and "." are then trimmed from both
// ends, and an empty result becomes "episode". The result is therefore
// always one plain path component: never empty, never "." or "..", and
// without separators or NUL.
[[nodiscard]] std::string sanitizeFileName(std::string_view text);

// The cleaned "episode_id", or "episode_%02d" with the 1-based position when
// the id is empty, followed by ".ds.md".
[[nodiscard]] std::string episodeFileName(std::string_view episode_id, std::size_t position);

// Hands out file names that are unique within one run. The first use of a
// name keeps it; a later use of the same name, or of a name handed out
// already (including one made up here), counts on with "_2", "_3", ...
// before ".ds.md" until the name is free.
class FileNamer {
 public:
  [[nodiscard]] std::string unique(const std::string& name);

 private:
  std::unordered_map<std::string, std::size_t> uses_;  // per requested name
  std::set<std::string> produced_;
};

}  // namespace decompiler
