/*
 * Forwards to the support library's atomic replacement, fixing its options to those for user
 * files.
 */
#include "fixer/write_file.h"

#include "support/atomic_file.h"

namespace fixer {

support::Status ReplaceFileAtomically(const std::string& path, std::string_view content) {
  return support::ReplaceFileAtomically(path, content, support::kUserFileOptions);
}

}  // namespace fixer
