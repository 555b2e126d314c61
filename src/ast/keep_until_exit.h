// Leaving a syntax tree to the end of the process.
//
// Freeing a large tree walks every node and string it holds, out of cache,
// and costs a one-shot command a fifth of its run. A command that makes one
// tree and then exits can hand it here instead: the tree stays reachable
// until the process ends, whose memory the system takes back at once.
#pragma once

#include <memory>

#include "ast/ast.h"

namespace ast {

// Keeps episode alive until the process exits; it is never destroyed. For a
// bounded number of trees per process only (one per command), never per
// file of a directory or per request of a server. Thread-safe.
void KeepUntilExit(std::unique_ptr<Episode> episode);

}  // namespace ast
