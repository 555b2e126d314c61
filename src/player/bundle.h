// The story bundle: every episode one playthrough may visit.
//
// Episodes keep their steps and gate as raw JSON values (views into the
// parsed documents, which the bundle keeps alive), so a malformed step deep
// in the story fails only when play reaches it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/reader.h"
#include "player/step.h"
#include "support/result.h"

namespace player {

struct Ending {
  std::string Type;
};

struct Episode {
  std::string ContractVersion;
  std::string EpisodeID;
  std::string BranchKey;
  std::int64_t Seq = 0;
  std::string Title;
  RawList Steps;                         // raw step objects or concurrent groups
  std::optional<json::Value> Gate;       // absent when the document has no "gate" key
  std::optional<player::Ending> Ending;  // present when "ending" is an object
};

struct DiscoveryCache;  // discover.h
// An empty cache, filled on first use.
[[nodiscard]] std::shared_ptr<DiscoveryCache> NewDiscoveryCache();
class RecordCache;  // record_cache.h
[[nodiscard]] std::shared_ptr<RecordCache> NewRecordCache();

struct Bundle {
  std::unordered_map<std::string, Episode> Episodes;
  std::vector<std::string> Order;  // ids by ascending seq, ties in given order
  // The parsed documents the raw values point into.
  std::vector<json::DocumentPtr> Documents;
  // The story scan every new player needs, made by the first player created
  // over the bundle and shared by the rest (see RuntimeDiscoveryOf).
  std::shared_ptr<DiscoveryCache> Discovery = NewDiscoveryCache();
  // Every step, condition and operand reached, decoded once and shared by
  // every player over the bundle (see RecordCacheOf).
  std::shared_ptr<RecordCache> Records = NewRecordCache();

  // The first episode of Order for an empty id, else the episode with that id.
  [[nodiscard]] support::Result<const Episode*> Start(std::string_view episode_id) const;
};

struct Config {
  std::string StopAfterEpisodeID;
  std::int64_t Seed = 0;
  // Attribute overrides; names are normalised and values clamped by the
  // account. Ordered so that two names that normalise alike resolve the same
  // way on every run (the later name in byte order wins).
  std::map<std::string, std::int64_t> Attributes;
};

// Decodes one EpisodeJSON document: one episode object, an array of them, or
// an object whose "episodes" member is such an array.
[[nodiscard]] support::Result<Bundle> DecodeBundle(std::string_view document);
// The same, keeping document as the parsed text rather than a copy of it.
[[nodiscard]] support::Result<Bundle> DecodeOwnedBundle(std::string&& document);

// Joins bundles into one new bundle, re-sorted by seq; a null entry fails.
[[nodiscard]] support::Result<Bundle> MergeBundles(std::span<const Bundle* const> bundles);

}  // namespace player
