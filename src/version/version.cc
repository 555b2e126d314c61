/*
 * Hands out the version text and revision held in the build constants.
 */
#include "version/version.h"

#include "version/build_info.h"

namespace version {

std::string_view Text() { return build::kVersion; }

std::string_view Commit() { return build::kCommit; }

}  // namespace version
