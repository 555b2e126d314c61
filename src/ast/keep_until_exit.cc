/*
 * Passes ownership of the tree straight on to the support function.
 */
#include "ast/keep_until_exit.h"

#include <utility>

#include "support/keep_until_exit.h"

namespace ast {

void KeepUntilExit(std::unique_ptr<Episode> episode) { support::KeepUntilExit(std::move(episode)); }

}  // namespace ast
