/*
 * Finds the candidate name that a mistyped word most likely meant. ClosestName takes a limit from
 * SlipLimit for each candidate, asks FoldedDistance for the edit distance and keeps the smallest
 * one within its limit. The distance is computed row by row over folded code points.
 */
#include "check/similar.h"

#include <algorithm>
#include <vector>

#include "support/unicode.h"
#include "support/utf8.h"

namespace check {
namespace {

std::u32string folded(std::string_view text) {
  std::u32string code_points = support::DecodeUtf8(text);
  for (char32_t& code_point : code_points) code_point = support::ToLower(code_point);
  return code_points;
}

std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::size_t FoldedDistance(std::string_view left, std::string_view right, std::size_t limit) {
  const std::u32string a = folded(left);
  const std::u32string b = folded(right);
  const std::size_t too_far = limit + 1;
  // Each edit changes the length by at most one, so the length difference is a lower bound for the
  // distance.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return too_far;
  // Three rows of the dynamic-programming table: two back, one back, this.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    std::size_t row_best = current[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // For "esle" and "else", at i = 3 and j = 3 the pairs "sl" and "ls" cross, so the cost is
      // before[1] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, before[j - 2] + 1);
      }
      current[j] = best;
      row_best = std::min(row_best, best);
    }
    // No later row can fall below the minimum of this one, so the rest need not be filled.
    if (row_best > limit) return too_far;
    // After both swaps previous holds the row just filled and before the one above it; current is
    // stale and gets overwritten.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], too_far);
}

std::size_t SlipLimit(std::string_view name) { return codePointCount(name) <= 3 ? 1 : 2; }

std::optional<std::string> ClosestName(std::string_view word,
                                       std::span<const std::string> candidates) {
  std::optional<std::string> best;
  std::size_t best_distance = 0;
  for (const std::string& candidate : candidates) {
    if (candidate == word) continue;
    const std::size_t limit = SlipLimit(candidate);
    const std::size_t distance = FoldedDistance(word, candidate, limit);
    if (distance > limit) continue;
    // Strictly less keeps the earlier candidate on a tie.
    if (!best || distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace check
