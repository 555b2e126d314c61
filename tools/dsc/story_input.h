// The story that graph and stats look at: sources compiled in process (a
// file or a directory, as compile reads them) or a compiled EpisodeJSON file.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "named_flags.h"
#include "outline/story.h"
#include "support/result.h"

namespace dsc {

// Compile warnings are printed to err as compile prints them.
[[nodiscard]] support::Result<outline::Story> LoadStory(const std::string& target,
                                                        std::ostream& err);

// Renders a command's text from its scanned flags.
using RenderStory = support::Result<std::string> (*)(const NamedFlags& flags, std::ostream& err);

// The shape of graph and stats: scan the flags, require the story argument,
// render, and write the text to standard output or atomically to the "-o"
// file with a "wrote" line, as compile does. Returns the exit status.
int RunStoryReport(std::string_view command, Arguments arguments, Streams streams,
                   std::span<const FlagDeclaration> declared, RenderStory render);

}  // namespace dsc
