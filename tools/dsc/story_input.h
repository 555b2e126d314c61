// The story that graph and stats look at: sources compiled in process (a
// file or a directory, as compile reads them) or a compiled EpisodeJSON file.
#pragma once

#include <ostream>
#include <string>

#include "outline/story.h"
#include "support/result.h"

namespace dsc {

// Compile warnings are printed to err as compile prints them.
[[nodiscard]] support::Result<outline::Story> LoadStory(const std::string& target,
                                                        std::ostream& err);

// Writes text to standard output, or atomically to outputPath with a
// "wrote" line, as compile does. Returns the exit status.
int WriteCommandOutput(const std::string& text, const std::string& outputPath, std::ostream& out,
                       std::ostream& err);

}  // namespace dsc
