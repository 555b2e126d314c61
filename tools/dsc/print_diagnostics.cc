#include "print_diagnostics.h"

namespace dsc {

void PrintDiagnostics(const std::vector<compilation::Diagnostic>& diagnostics, std::ostream& err) {
  for (const compilation::Diagnostic& diagnostic : diagnostics) {
    switch (diagnostic.Severity) {
      case compilation::Diagnostic::Kind::kError:
        err << "error: ";
        break;
      case compilation::Diagnostic::Kind::kWarning:
        err << "warning: ";
        break;
    }
    err << diagnostic.Path << ": " << diagnostic.Message << '\n';
  }
}

}  // namespace dsc
