/*
 * Parses the JSON, picks out the episode objects and writes each back as source, in document
 * order. One RunState goes through every episode, so asset records and warnings gather over the
 * whole run, and the mapping is written from them at the end. Any failure returns at once and
 * drops the episodes already written.
 */
#include "decompiler/decompiler.h"

#include "decompiler/episode_writer.h"
#include "decompiler/file_names.h"
#include "decompiler/mapping.h"
#include "decompiler/values.h"
#include "json/reader.h"
#include "support/strings.h"

namespace decompiler {
namespace {

// Checks the shape of the whole list before any episode is written, so a non-object in second
// place is reported ahead of a missing id in the first.
support::Result<std::vector<json::Value>> episodeArray(const json::Value& list) {
  std::vector<json::Value> episodes;
  episodes.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].IsObject()) {
      return support::Fail(support::Cat("episode ", i + 1, " is not an object"));
    }
    episodes.push_back(list[i]);
  }
  if (episodes.empty()) return support::Fail("json contains no episodes");
  return episodes;
}

support::Result<std::vector<json::Value>> extractEpisodes(const json::Value& root) {
  if (root.IsArray()) return episodeArray(root);
  if (root.IsObject()) {
    // Presence alone decides: an object with "steps": null is one episode, even beside an
    // "episodes" array.
    if (root.Find("steps")) return std::vector<json::Value>{root};
    if (const std::optional<json::Value> list = root.Find("episodes"); list && list->IsArray()) {
      return episodeArray(*list);
    }
  }
  return support::Fail("json does not look like compiled DS output");
}

}  // namespace

support::Result<Result> Decompile(std::string_view data) {
  support::Result<json::DocumentPtr> document =
      json::Document::Parse(data, json::Document::Trailing::kIgnore);
  if (!document) return support::Fail(document.error().Wrap("parse json"));
  support::Result<std::vector<json::Value>> episodes = extractEpisodes((*document)->Root());
  if (!episodes) return support::Fail(episodes.error());

  Result result;
  RunState state;
  FileNamer names;
  result.Episodes.reserve(episodes->size());
  for (std::size_t i = 0; i < episodes->size(); ++i) {
    const json::Value& episode = (*episodes)[i];
    support::Result<std::string> source = writeEpisode(episode, state);
    if (!source) return support::Fail(source.error().Wrap(support::Cat("episode ", i + 1)));
    std::string name = names.unique(episodeFileName(stringValue(episode, "episode_id"), i + 1));
    result.Episodes.push_back({std::move(name), std::move(*source)});
  }
  // writeMapping is handed the warnings too, so they are moved out only after it returns.
  result.Mapping = writeMapping(state.records, state.warnings);
  result.Warnings = std::move(state.warnings);
  return result;
}

}  // namespace decompiler
