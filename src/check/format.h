// The three printed forms of a list of diagnostics.
#pragma once

#include <span>
#include <string>

#include "check/diagnostic.h"

namespace check {

enum class Format { kText, kJson, kSarif };

// "file:line:col: severity: [CODE] message", one line each: the form that
// compilers print, which editors and terminals turn into links.
[[nodiscard]] std::string FormatText(std::span<const Diagnostic> diagnostics);

// JSON Lines: one compact object per diagnostic with the keys file, line,
// col, end_line, end_col, severity, code and message, plus suggestion
// where a replacement is known.
[[nodiscard]] std::string FormatJsonLines(std::span<const Diagnostic> diagnostics);

// One SARIF 2.1.0 log with one run: the codes that occur as the tool's
// rules, each finding with its physical location (columns in code points)
// and, with a suggestion, a fix that replaces the region. Ends with a
// newline.
[[nodiscard]] std::string FormatSarif(std::span<const Diagnostic> diagnostics);

[[nodiscard]] std::string FormatDiagnostics(std::span<const Diagnostic> diagnostics, Format format);

}  // namespace check
