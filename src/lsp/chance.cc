/*
 * Turns an attribute and a DC into a percentage by asking the player code for the lowest
 * succeeding face.
 */
#include "lsp/chance.h"

#include <optional>

#include "player/account.h"
#include "player/text.h"

namespace lsp {

CheckChance NaturalSuccessChance(std::string_view attr, std::int64_t dc) {
  player::LiveAccount account(player::Config{}, {});
  const auto [value, modifier] = account.modifier(attr);
  constexpr std::int64_t kFaces = 20;
  constexpr std::int64_t kPercentPerFace = 100 / kFaces;
  const std::optional<std::int64_t> lowest = player::LowestSucceedingFace(modifier, dc);
  // A lowest face of 13 leaves 8 faces, so 40 percent; no succeeding face gives 0.
  const std::int64_t faces = lowest ? kFaces - *lowest + 1 : 0;
  return CheckChance{player::NormalAttribute(attr), value, modifier, faces * kPercentPerFace};
}

}  // namespace lsp
