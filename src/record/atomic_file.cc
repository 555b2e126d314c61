/*
 * Binds the choices for record files, the caller's mode and replacing a link rather than following
 * it, to support's shared atomic replace.
 */
#include "record/atomic_file.h"

namespace record {

support::Status writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode,
                                ReplaceSteps& steps) {
  const support::AtomicWriteOptions options{mode, support::PermissionPolicy::kUseMode,
                                            support::TargetPolicy::kReplacePath};
  return support::ReplaceFileAtomically(path, bytes, options, steps);
}

}  // namespace record
