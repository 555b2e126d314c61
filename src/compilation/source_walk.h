// The order in which a directory's sources make up a story.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace compilation {

// A ".ds" or ".ds.md" path.
bool IsSourcePath(std::string_view path);

// Calls visit with the path of every source file under the directory,
// depth first in byte order of the entry names; a subdirectory is visited
// where its name sorts. Symbolic links are never followed into
// directories, so the walk cannot loop; a link whose name marks a source is
// passed on. The first error, of the walk or of visit, ends it. visit may
// keep the path it is given by moving it.
[[nodiscard]] support::Status WalkSources(
    const std::string& directory, const std::function<support::Status(std::string&&)>& visit);

// One step of the walk inside a directory: a source file, or a
// subdirectory whose own walk comes at that point.
struct WalkStep {
  std::string Path;
  bool Subdirectory = false;
};

// The steps directly inside a directory, in walk order (what WalkSources
// does there), so that subdirectories can be walked side by side and their
// sources joined in order. A failure part way keeps the steps before it.
struct DirectorySteps {
  std::vector<WalkStep> Steps;
  support::Status Failure;
};
[[nodiscard]] DirectorySteps ListWalkSteps(const std::string& directory);

}  // namespace compilation
