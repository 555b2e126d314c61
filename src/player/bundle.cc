/*
 * Turns story JSON into a Bundle: episodes indexed by id, a play order sorted by seq, and the
 * parsed documents that the raw values point into. DecodeBundle and DecodeOwnedBundle differ in
 * who owns the text; both go on through DecodeDocument, which picks the document shape and fills a
 * list of episodes. MergeBundles gathers such a list from finished bundles. Both routes end in
 * BuildBundle, which sorts, rejects missing or repeated ids and takes over the documents. Decoding
 * errors are wrapped on the way out, so a message reads from the outer context to the inner one.
 */
#include "player/bundle.h"

#include <algorithm>
#include <array>

#include "player/decode.h"
#include "support/quote.h"
#include "support/strings.h"

namespace player {

using support::Cat;
using support::Fail;
using support::Result;
using support::Status;

namespace {

Status DecodeEpisode(const json::Value& raw, Episode& episode) {
  if (auto status = ExpectObject(raw); !status) return status;
  // The enumerators index both kKeys and found, so a new key needs the same position in the enum
  // and in the array.
  enum Key : std::size_t { kVersion, kId, kBranch, kSeq, kTitle, kSteps, kGate, kEnding, kCount };
  static constexpr std::array<std::string_view, kCount> kKeys = {
      "ds_contract_version", "episode_id", "branch_key", "seq", "title", "steps", "gate", "ending"};
  std::array<std::optional<json::Value>, kCount> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(raw, kKeySet, found);
  if (auto s = ReadString(kKeys[kVersion], found[kVersion], episode.ContractVersion); !s) return s;
  if (auto s = ReadString(kKeys[kId], found[kId], episode.EpisodeID); !s) return s;
  if (auto s = ReadString(kKeys[kBranch], found[kBranch], episode.BranchKey); !s) return s;
  if (auto s = ReadInteger(kKeys[kSeq], found[kSeq], episode.Seq); !s) return s;
  if (auto s = ReadString(kKeys[kTitle], found[kTitle], episode.Title); !s) return s;
  if (auto s = ReadRawList(kKeys[kSteps], found[kSteps], episode.Steps); !s) return s;
  episode.Gate = found[kGate];
  // A null ending counts as none and leaves Ending unset, while an object sets it and any other
  // type fails.
  if (found[kEnding] && !found[kEnding]->IsNull()) {
    const json::Value& ending = *found[kEnding];
    if (!ending.IsObject()) {
      return Fail(Cat("ending: expected object, got ", json::TypeName(ending.type())));
    }
    static constexpr std::array<std::string_view, 1> kEndingKeys = {"type"};
    std::array<std::optional<json::Value>, 1> type;
    static const KeySet kEndingKeySet(kEndingKeys);
    SelectMembers(ending, kEndingKeySet, type);
    Ending decoded;
    if (auto s = ReadString(kEndingKeys[0], type[0], decoded.Type); !s) {
      return Fail(s.error().Wrap("ending"));
    }
    episode.Ending = std::move(decoded);
  }
  return {};
}

Status DecodeEpisodeArray(const json::Value& array, std::vector<Episode>& episodes) {
  // Null leaves the list empty, which BuildBundle then reports as a story without episodes.
  if (array.IsNull()) return {};
  if (!array.IsArray()) {
    return Fail(Cat("expected array, got ", json::TypeName(array.type())));
  }
  episodes.resize(array.size());
  for (std::size_t i = 0; i < episodes.size(); ++i) {
    if (auto s = DecodeEpisode(array[i], episodes[i]); !s) {
      return Fail(s.error().Wrap(Cat("element ", i + 1)));
    }
  }
  return {};
}

Result<Bundle> BuildBundle(std::vector<Episode> episodes,
                           std::vector<json::DocumentPtr> documents) {
  if (episodes.empty()) return Fail("story contains no episodes");
  // Sorting comes before the id check, so the position in the missing-id error counts in seq
  // order: with seq 2 and then 1 in the document, the second entry is episode 1. A stable sort
  // keeps equal seq values in the order given.
  std::stable_sort(episodes.begin(), episodes.end(),
                   [](const Episode& left, const Episode& right) { return left.Seq < right.Seq; });
  Bundle bundle;
  bundle.Documents = std::move(documents);
  bundle.Order.reserve(episodes.size());
  bundle.Episodes.reserve(episodes.size());
  for (std::size_t i = 0; i < episodes.size(); ++i) {
    Episode& episode = episodes[i];
    if (episode.EpisodeID.empty()) return Fail(Cat("episode ", i + 1, " has no episode_id"));
    // The id is copied before the episode is moved into the map, since the error text and Order
    // still need it.
    std::string id = episode.EpisodeID;
    if (!bundle.Episodes.try_emplace(id, std::move(episode)).second) {
      return Fail(Cat("duplicate episode_id ", support::Quote(id)));
    }
    bundle.Order.push_back(std::move(id));
  }
  return bundle;
}

}  // namespace

Result<const Episode*> Bundle::Start(std::string_view episode_id) const {
  if (episode_id.empty()) {
    if (Order.empty()) return Fail("story contains no episodes");
    const auto found = Episodes.find(Order.front());
    if (found == Episodes.end()) return Fail("story contains no episodes");
    return &found->second;
  }
  const auto found = Episodes.find(std::string(episode_id));
  if (found == Episodes.end()) {
    return Fail(Cat("start episode ", support::Quote(episode_id), " not found"));
  }
  return &found->second;
}

namespace {

// Decodes the document whose trimmed text is text, parsed by parse.
template <typename Parse>
Result<Bundle> DecodeDocument(std::string_view text, Parse parse) {
  if (text.empty()) return Fail("empty story document");

  std::vector<Episode> episodes;
  // The first character is read before parse runs, because for an owned document parse gives the
  // string away and text may no longer point at its characters.
  if (text.front() == '[') {
    auto parsed = parse();
    if (!parsed) return Fail(parsed.error().Wrap("decode episode array"));
    if (auto s = DecodeEpisodeArray((*parsed)->Root(), episodes); !s) {
      return Fail(s.error().Wrap("decode episode array"));
    }
    return BuildBundle(std::move(episodes), {*parsed});
  }

  auto parsed = parse();
  if (!parsed) return Fail(parsed.error().Wrap("decode story object"));
  const json::Value root = (*parsed)->Root();
  if (auto s = ExpectObject(root); !s) return Fail(s.error().Wrap("decode story object"));
  // The wrapper key is matched exactly, unlike every record key.
  if (const auto wrapper = root.Find("episodes")) {
    if (auto s = DecodeEpisodeArray(*wrapper, episodes); !s) {
      return Fail(s.error().Wrap("decode episode wrapper"));
    }
  } else {
    episodes.emplace_back();
    if (auto s = DecodeEpisode(root, episodes.back()); !s) {
      return Fail(s.error().Wrap("decode episode"));
    }
  }
  return BuildBundle(std::move(episodes), {*parsed});
}

bool IsJsonSpace(std::string_view text) {
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

}  // namespace

Result<Bundle> DecodeBundle(std::string_view document) {
  const std::string_view text = support::TrimSpace(document);
  return DecodeDocument(text, [&] { return json::Document::Parse(text); });
}

Result<Bundle> DecodeOwnedBundle(std::string&& document) {
  const std::string_view whole(document);
  const std::string_view text = support::TrimSpace(whole);
  // The subtraction needs text to be a view into whole, not a copy. For two spaces before a brace,
  // lead is 2.
  const std::size_t lead = static_cast<std::size_t>(text.data() - whole.data());
  // The parser skips JSON white space itself; other white space trimmed
  // (Unicode spaces) leaves only the trimmed text to parse, as a copy.
  if (!IsJsonSpace(whole.substr(0, lead)) || !IsJsonSpace(whole.substr(lead + text.size()))) {
    return DecodeBundle(whole);
  }
  // parse moves document out, so it may run only once; DecodeDocument calls it in just one of its
  // two branches, and not for empty text.
  return DecodeDocument(text, [&] { return json::Document::ParseOwned(std::move(document)); });
}

Result<Bundle> MergeBundles(std::span<const Bundle* const> bundles) {
  std::vector<Episode> episodes;
  std::vector<json::DocumentPtr> documents;
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    const Bundle* bundle = bundles[i];
    if (bundle == nullptr) return Fail(Cat("bundle ", i + 1, " is nil"));
    // Following Order rather than the map makes ties predictable: episodes with equal seq keep the
    // order of the bundles, then the order within each.
    for (const std::string& id : bundle->Order) {
      const auto found = bundle->Episodes.find(id);
      if (found == bundle->Episodes.end()) {
        return Fail(Cat("bundle ", i + 1, " is missing episode ", support::Quote(id)));
      }
      episodes.push_back(found->second);
    }
    // The copied episodes still hold views into these documents, so the merged bundle must share
    // ownership of them. The caches are not carried over: BuildBundle starts a new Bundle with its
    // own.
    documents.insert(documents.end(), bundle->Documents.begin(), bundle->Documents.end());
  }
  return BuildBundle(std::move(episodes), std::move(documents));
}

}  // namespace player
