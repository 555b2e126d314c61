/*
 * Turns a list of asset records into the JSON text of a mapping. writeMapping first derives one
 * base from all the URLs, because shortening a single URL depends on it, then files each shortened
 * path in a sorted table and writes the tables in a fixed group order. Conflicting paths do not
 * stop the work; they end up in the caller's warnings.
 */
#include "decompiler/mapping.h"

#include <array>
#include <map>

#include "json/writer.h"
#include "support/quote.h"
#include "support/strings.h"

namespace decompiler {
namespace {

// The output follows this order, and a group left out here would not be written.
constexpr std::array kGroups = {AssetGroup::kBg,  AssetGroup::kCharacters, AssetGroup::kMusic,
                                AssetGroup::kSfx, AssetGroup::kCg,         AssetGroup::kMinigames};

using PathTable = std::map<std::string, std::string>;  // byte order, as written

// The "/<segment>/" marker of a URL.
std::string segmentMarker(std::string_view segment) { return support::Cat("/", segment, "/"); }

std::string_view trimTrailingSlashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

void setString(PathTable& table, const std::string& name, std::string path,
               std::vector<Warning>& warnings) {
  // try_emplace leaves path unmoved when the name already exists, so the comparison and the
  // warning below can still read it.
  const auto [entry, inserted] = table.try_emplace(name, std::move(path));
  if (inserted || entry->second == path) return;
  warnings.push_back(
      {support::Cat("asset ", support::Quote(name), " has conflicting URLs; kept ",
                    support::Quote(entry->second), " and ignored ", support::Quote(path))});
}

void writeTable(json::Writer& writer, const PathTable& table) {
  writer.BeginObject();
  for (const auto& [name, path] : table) {
    writer.StringMember(name, path);
  }
  writer.EndObject();
}

}  // namespace

std::string_view groupName(AssetGroup group) {
  switch (group) {
    case AssetGroup::kBg:
      return "bg";
    case AssetGroup::kCharacters:
      return "characters";
    case AssetGroup::kMusic:
      return "music";
    case AssetGroup::kSfx:
      return "sfx";
    case AssetGroup::kCg:
      return "cg";
    case AssetGroup::kMinigames:
      return "minigames";
  }
  return "";
}

std::string deriveBaseURL(const std::vector<AssetRecord>& records) {
  bool found = false;
  bool all_equal = true;
  // Both views point into the URLs of records, so only the returned strings are copies.
  std::string_view first;
  std::string_view common;
  for (const AssetRecord& record : records) {
    if (record.url.empty()) continue;
    const std::size_t at = record.url.find(segmentMarker(groupName(record.group)));
    // A URL without its group's marker has no say in the base.
    if (at == std::string::npos) continue;
    const std::string_view candidate =
        trimTrailingSlashes(std::string_view(record.url).substr(0, at));
    if (!found) {
      found = true;
      first = candidate;
      common = candidate;
      continue;
    }
    if (candidate != first) all_equal = false;
    std::size_t length = 0;
    while (length < common.size() && length < candidate.size() &&
           common[length] == candidate[length]) {
      ++length;
    }
    common = common.substr(0, length);
  }
  if (!found) return "";
  if (all_equal) return std::string(first);
  // For example, bases ending in "/assets/v1" and "/assets/v2" share "/assets/v", and the cut
  // takes that back to "/assets".
  return trimToURLDirectory(common);
}

std::string trimToURLDirectory(std::string_view text) {
  text = trimTrailingSlashes(text);
  if (text.empty()) return "";
  std::size_t path_start = 0;
  if (const std::size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    path_start = scheme + 3;
  }
  const std::size_t last_slash = text.rfind('/');
  if (last_slash == std::string_view::npos || last_slash < path_start) return std::string(text);
  return std::string(text.substr(0, last_slash));
}

std::string relativeAssetPath(std::string_view url, std::string_view base,
                              std::string_view segment) {
  if (!base.empty() && url.size() > base.size() && url.starts_with(base) &&
      url[base.size()] == '/') {
    return std::string(url.substr(base.size() + 1));
  }
  if (const std::size_t at = url.find(segmentMarker(segment)); at != std::string_view::npos) {
    // Skipping one character drops the marker's leading slash but keeps the segment, as in
    // "bg/p.png".
    return std::string(url.substr(at + 1));
  }
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return std::string(url);
}

std::string writeMapping(const std::vector<AssetRecord>& records, std::vector<Warning>& warnings) {
  const std::string base = deriveBaseURL(records);
  std::map<AssetGroup, PathTable> tables;
  std::map<std::string, PathTable> characters;
  for (const AssetRecord& record : records) {
    std::string path = relativeAssetPath(record.url, base, groupName(record.group));
    // Each character has its own table, so two characters can use the same pose name without a
    // conflict.
    PathTable& table = record.group == AssetGroup::kCharacters ? characters[record.character]
                                                               : tables[record.group];
    setString(table, record.name, std::move(path), warnings);
  }

  json::Writer writer;
  writer.BeginObject();
  writer.StringMember("base_url", base);
  writer.Key("assets");
  writer.BeginObject();
  for (const AssetGroup group : kGroups) {
    writer.Key(groupName(group));
    if (group != AssetGroup::kCharacters) {
      // Indexing creates an empty table for a group that had no records, which is then written as
      // an empty object.
      writeTable(writer, tables[group]);
      continue;
    }
    writer.BeginObject();
    for (const auto& [character, poses] : characters) {
      writer.Key(character);
      writeTable(writer, poses);
    }
    writer.EndObject();
  }
  writer.EndObject();
  writer.EndObject();
  std::string text = writer.Take();
  text += '\n';
  return text;
}

}  // namespace decompiler
