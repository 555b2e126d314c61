// A generated episode that uses every construct of the language, for the
// large-input tests and the parser benchmark.
#pragma once

#include <cstddef>
#include <string>

namespace parser {

// Returns a valid episode of at least target_bytes bytes (at least one
// scene), made of repeated scenes that together hold every directive,
// dialogue form, condition form and the gate.
std::string GenerateSampleSource(std::size_t target_bytes);

}  // namespace parser
