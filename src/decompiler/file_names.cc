/*
 * Turns episode ids into file names and keeps the names of a run distinct. episodeFileName cleans
 * the id, or a fallback built from the position, and appends the extension. Different ids can
 * clean to the same name, "a:b" and "a/b" both to "a_b", so uniqueness comes from passing the
 * result through one shared FileNamer.
 */
#include "decompiler/file_names.h"

#include <cstdio>

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace decompiler {
namespace {

constexpr std::string_view kSourceExtension = ".ds.md";

bool keptInFileName(char32_t c) {
  return support::IsLetter(c) || support::IsDecimalDigit(c) || c == U'-' || c == U'.' || c == U'_';
}

}  // namespace

std::string sanitizeFileName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_replaced_run = false;
  while (!text.empty()) {
    const support::DecodedRune rune = support::DecodeRune(text);
    if (rune.valid && keptInFileName(rune.code_point)) {
      out.append(text.substr(0, rune.width));
      in_replaced_run = false;
    } else if (!in_replaced_run) {
      out += '_';
      in_replaced_run = true;
    }
    text.remove_prefix(rune.width);
  }
  // Trimming comes last so that underscores made by the loop go too: "../../x" becomes ".._.._x"
  // and then "x".
  const std::size_t first = out.find_first_not_of("_.");
  if (first == std::string::npos) return "episode";
  const std::size_t last = out.find_last_not_of("_.");
  return out.substr(first, last - first + 1);
}

std::string episodeFileName(std::string_view episode_id, std::size_t position) {
  if (!episode_id.empty()) return support::Cat(sanitizeFileName(episode_id), kSourceExtension);
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "episode_%02zu", position);
  return support::Cat(sanitizeFileName(fallback), kSourceExtension);
}

std::string FileNamer::unique(const std::string& name) {
  std::size_t& uses = uses_[name];
  ++uses;
  std::string candidate = name;
  if (uses > 1 || produced_.contains(candidate)) {
    const std::string_view stem =
        name.ends_with(kSourceExtension)
            ? std::string_view(name).substr(0, name.size() - kSourceExtension.size())
            : std::string_view(name);
    // A first request can meet a made-up name, and numbering then starts at 2. uses refers into
    // uses_, so the next request for this name continues from the number reached.
    if (uses == 1) uses = 2;
    for (;; ++uses) {
      candidate = support::Cat(stem, "_", uses, kSourceExtension);
      if (!produced_.contains(candidate)) break;
    }
  }
  produced_.insert(candidate);
  return candidate;
}

}  // namespace decompiler
