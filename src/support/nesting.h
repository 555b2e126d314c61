// One nesting budget for a story, from its source to every reader of its
// EpisodeJSON.
#pragma once

#include <cstddef>

namespace support {

// Every form of Dusk Script that nests (statement blocks, else-if chains and
// the routes of a gate, choices inside brave options, parenthesised and
// compound conditions, MAX/MIN inside each other) counts against this one
// bound, and the parser refuses a source that goes past it. So the parser
// decides what can be written, and every later stage (emitter, JSON reader,
// player, decompiler) accepts all that it lets through. The parser, the later
// passes and the tree's destructors recurse once per level; the bound keeps
// them far from the end of the call stack (nested parentheses, the deepest
// form, cost a few kilobytes of stack per level in sanitizer builds). No
// story written by hand comes near it.
inline constexpr int kMaxSourceNesting = 500;

// EpisodeJSON arrays and objects that one source level adds at most: an
// option of a choice is its object, its "steps" array and a concurrent group
// inside that list.
inline constexpr std::size_t kJsonLevelsPerSourceLevel = 3;

// Levels around the nested forms: the episode array of a story, the episode
// object, its "steps" array, a concurrent group, the innermost step object
// and its condition, with room to spare.
inline constexpr std::size_t kJsonLevelsAround = 8;

// The deepest EpisodeJSON that any compiled story reaches. The JSON reader
// refuses deeper documents with an error, so no reader of a document ever
// walks deeper than this.
inline constexpr std::size_t kMaxJsonDepth =
    kJsonLevelsPerSourceLevel * kMaxSourceNesting + kJsonLevelsAround;

// The longest chain of condition and operand objects inside one another in a
// compiled story: each operator (compound, comparison, MAX/MIN) adds one to
// the height of an expression, and the height counts against the source
// bound. Evaluators that recurse along the chain refuse longer ones.
inline constexpr std::size_t kMaxConditionDepth = kMaxSourceNesting + 1;

// The deepest steps inside steps (if branches, else-if links, options of a
// choice) in a compiled story: each costs at least one source level.
inline constexpr std::size_t kMaxStepDepth = kMaxSourceNesting + 1;

}  // namespace support
