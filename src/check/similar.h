// "Did you mean": the closest of a few candidate names.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace check {

// Edit distance between two texts compared without letter case (simple
// case folding), counting insertions, deletions, substitutions and swaps
// of two neighbours as one edit each (optimal string alignment), over code
// points. Returns limit + 1 as soon as the distance is known to exceed
// limit.
[[nodiscard]] std::size_t FoldedDistance(std::string_view left, std::string_view right,
                                         std::size_t limit);

// How far a word may be from a name and still count as a slip for it: two
// edits, but one for names of three code points or fewer, where two edits
// would reach nearly any short word ("al" is two edits from "bg").
[[nodiscard]] std::size_t SlipLimit(std::string_view name);

// The first candidate at the smallest distance within its SlipLimit, other
// than word itself (exactly); nothing when none is close.
[[nodiscard]] std::optional<std::string> ClosestName(std::string_view word,
                                                     std::span<const std::string> candidates);

}  // namespace check
