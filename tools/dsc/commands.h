// The dsc commands. Each takes the arguments after the command name,
// prints to the two streams it is given and returns the exit status
// (0 for success, 1 for every failure).
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace dsc {

struct Streams {
  std::ostream& out;  // compiled JSON, "OK" and the version
  std::ostream& err;  // progress lines, warnings and errors
  // The descriptor behind out, for writing long output straight to it
  // (once out is flushed).
  int out_descriptor;
};

using Arguments = std::span<const std::string>;

int RunCompile(Arguments arguments, Streams streams);
int RunDecompile(Arguments arguments, Streams streams);
int RunValidate(Arguments arguments, Streams streams);
int RunFix(Arguments arguments, Streams streams);
int RunGraph(Arguments arguments, Streams streams);
int RunStats(Arguments arguments, Streams streams);
int RunVersion(Arguments arguments, Streams streams);
int RunCheck(Arguments arguments, Streams streams);
int RunLsp(Arguments arguments, Streams streams);

}  // namespace dsc
