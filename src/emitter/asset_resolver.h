// Where the emitter gets asset URLs from.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace emitter {

// Six lookups, one per asset kind. A failed lookup is not fatal: the emitter
// writes the step without its URL and records a warning with the error text.
// Lookups may run on several threads at once (a directory's files, or a
// large episode's steps), so they must be safe to call concurrently.
class AssetResolver {
 public:
  virtual ~AssetResolver() = default;

  [[nodiscard]] virtual support::Result<std::string> ResolveBg(std::string_view name) const = 0;
  [[nodiscard]] virtual support::Result<std::string> ResolveCharacter(
      std::string_view character, std::string_view look) const = 0;
  [[nodiscard]] virtual support::Result<std::string> ResolveMusic(std::string_view name) const = 0;
  [[nodiscard]] virtual support::Result<std::string> ResolveSfx(std::string_view name) const = 0;
  [[nodiscard]] virtual support::Result<std::string> ResolveCg(std::string_view name) const = 0;
  [[nodiscard]] virtual support::Result<std::string> ResolveMinigame(
      std::string_view game_id) const = 0;
};

// The resolver used without a mapping file: every lookup succeeds with an
// empty URL, so asset steps still carry their "url" key.
class NoopResolver final : public AssetResolver {
 public:
  support::Result<std::string> ResolveBg(std::string_view) const override { return ""; }
  support::Result<std::string> ResolveCharacter(std::string_view, std::string_view) const override {
    return "";
  }
  support::Result<std::string> ResolveMusic(std::string_view) const override { return ""; }
  support::Result<std::string> ResolveSfx(std::string_view) const override { return ""; }
  support::Result<std::string> ResolveCg(std::string_view) const override { return ""; }
  support::Result<std::string> ResolveMinigame(std::string_view) const override { return ""; }
};

}  // namespace emitter
