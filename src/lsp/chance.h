// A brave check's chance of natural success, by the engine's own rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lsp {

struct CheckChance {
  std::string Attr;  // as the engine names it
  std::int64_t Value = 0;
  std::int64_t Modifier = 0;
  std::int64_t Percent = 0;  // of the twenty faces, those that meet the DC, times five
};

// The chance on a first roll for a fresh account, whose attributes all
// hold their starting value.
[[nodiscard]] CheckChance NaturalSuccessChance(std::string_view attr, std::int64_t dc);

}  // namespace lsp
