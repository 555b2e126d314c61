// One finding of `dsc check`: where, how serious, which rule and what to do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ast/ast.h"

namespace check {

enum class Severity { kError, kWarning };

// "error" or "warning", as the text and JSON forms print it.
std::string_view SeverityName(Severity severity);

struct Diagnostic {
  std::string File;  // the document's name, as given
  ast::Span At;      // 1-based, code points; the end is exclusive and equals the start for a point
  check::Severity Severity = Severity::kError;
  std::string Code;     // SYNTAX, a validation code or a check's code
  std::string Message;  // the validator's and parser's messages are kept as they are
  std::optional<std::string> Suggestion;  // replacement text for At, where one is known

  bool operator==(const Diagnostic&) const = default;
};

}  // namespace check
