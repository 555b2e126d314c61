// How dsc commands print the findings of a compile: "error: " or
// "warning: ", the file, and the message.
#pragma once

#include <ostream>
#include <vector>

#include "compilation/compile_path.h"

namespace dsc {

void PrintDiagnostics(const std::vector<compilation::Diagnostic>& diagnostics, std::ostream& err);

}  // namespace dsc
