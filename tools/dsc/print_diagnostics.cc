/*
 * Turns each diagnostic into one labelled entry, in the order given, and finishes the gathered
 * lines once after the loop, so an empty list still reaches Finish.
 */
#include "print_diagnostics.h"

#include "gathered_lines.h"

namespace dsc {

void PrintDiagnostics(const std::vector<compilation::Diagnostic>& diagnostics, std::ostream& err) {
  GatheredLines lines(err);
  for (const compilation::Diagnostic& diagnostic : diagnostics) {
    const char* label = "";
    switch (diagnostic.Severity) {
      case compilation::Diagnostic::Kind::kError:
        label = "error: ";
        break;
      case compilation::Diagnostic::Kind::kWarning:
        label = "warning: ";
        break;
    }
    lines.Add(label, diagnostic.Path, ": ", diagnostic.Message);
  }
  lines.Finish();
}

}  // namespace dsc
