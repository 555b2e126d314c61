// The order in which a directory's sources make up a story.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace compilation {

// A ".ds" or ".ds.md" path.
bool IsSourcePath(std::string_view path);

// Calls visit with the path of every source file under the directory,
// depth first in byte order of the entry names; a subdirectory is visited
// where its name sorts. Symbolic links are never followed into
// directories, so the walk cannot loop; a link whose name marks a source is
// passed on. The first error, of the walk or of visit, ends it.
[[nodiscard]] support::Status WalkSources(
    const std::string& directory, const std::function<support::Status(const std::string&)>& visit);

}  // namespace compilation
