// The identity of this build, the same for both programs: the version text
// fixed at build time and the repository revision it was built from.
#pragma once

#include <string_view>

namespace version {

// The version text exactly as stored at build time (the project version).
[[nodiscard]] std::string_view Text();

// The repository revision at build time, "dev" when it could not be read.
[[nodiscard]] std::string_view Commit();

}  // namespace version
