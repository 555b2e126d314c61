// talewick-eval's commands. Each takes the arguments after its name and the
// run's streams; only the program's entry point prints the error returned.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "support/result.h"

namespace talewick {

struct Streams {
  std::istream& in;   // the reader's responses (and a "-" address)
  std::ostream& out;  // everything the player shows
  std::ostream& err;  // compiler progress and the flag parser's messages
};

using Arguments = std::span<const std::string>;

// play [flags] <path-or-url>: load, compile, merge, then play in the terminal.
[[nodiscard]] support::Status RunPlay(Arguments arguments, Streams streams);
// session start|step: play one response per invocation from a directory.
[[nodiscard]] support::Status RunSession(Arguments arguments, Streams streams);
// explore [flags] <path-or-url>: play a story many times, or every way it can
// go, and report what was reached (explore_command.cc).
[[nodiscard]] support::Status RunExplore(Arguments arguments, Streams streams);
// compat (--session-dir D | --trace F) [flags] <new-story-address>...: replay
// stored responses against a changed story and compare (compat_command.cc).
[[nodiscard]] support::Status RunCompat(Arguments arguments, Streams streams);

}  // namespace talewick
