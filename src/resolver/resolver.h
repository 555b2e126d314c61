// Asset mapping files and the resolver built from them.
//
// A mapping file names one base URL and, per asset group, a table from the
// handles that sources use to paths below that base. Loading is lenient:
// entries of the wrong type are skipped rather than refused.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "emitter/asset_resolver.h"
#include "support/result.h"

namespace resolver {

using StringMap = std::map<std::string, std::string, std::less<>>;

class Resolver final : public emitter::AssetResolver {
 public:
  std::string BaseURL;
  StringMap Bg;
  std::map<std::string, StringMap, std::less<>> Characters;
  StringMap Music;
  StringMap Sfx;
  StringMap Cg;
  StringMap Minigames;

  support::Result<std::string> ResolveBg(std::string_view name) const override;
  support::Result<std::string> ResolveCharacter(std::string_view character,
                                                std::string_view look) const override;
  support::Result<std::string> ResolveMusic(std::string_view name) const override;
  support::Result<std::string> ResolveSfx(std::string_view name) const override;
  support::Result<std::string> ResolveCg(std::string_view name) const override;
  support::Result<std::string> ResolveMinigame(std::string_view game_id) const override;

 private:
  std::string url(std::string_view path) const;
};

// Reads and parses a mapping file. Errors read "resolver: read mapping file:
// ..." or "resolver: parse mapping file: ...".
[[nodiscard]] support::Result<Resolver> LoadMapping(const std::string& path);

// The parsing half of LoadMapping, for text already in memory.
[[nodiscard]] support::Result<Resolver> ParseMapping(std::string_view bytes);

}  // namespace resolver
