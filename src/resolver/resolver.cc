#include "resolver/resolver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "json/reader.h"
#include "support/file_descriptor.h"
#include "support/quote.h"
#include "support/read_file.h"
#include "support/strings.h"
#include "support/system_error.h"
#include "support/unicode.h"

namespace resolver {

namespace {

using support::Cat;
using support::Quote;

// Mapping files are small tables; anything near this size is not one, and
// refusing it keeps a wrong path from pulling a huge file into memory.
constexpr std::size_t kMaxMappingBytes = 64u << 20;

support::Result<std::string> readFile(const std::string& path) {
  auto opened = support::OpenRegularFile(path);
  if (!opened) return support::Fail(support::OpenError(path, opened.error()));
  const support::FileDescriptor file = std::move(*opened);
  std::string bytes;
  char buffer[1 << 16];
  while (true) {
    const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) {
      if (errno == EINTR) continue;
      return support::Fail(support::SystemError("read", path, errno));
    }
    if (bytes.size() + static_cast<std::size_t>(count) > kMaxMappingBytes) {
      return support::Fail(Cat("read ", path, ": larger than ", kMaxMappingBytes, " bytes"));
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// The string-valued members of an object; the last of repeated keys decides.
StringMap toStringMap(const json::Value& group) {
  StringMap table;
  if (!group.IsObject()) return table;
  for (std::size_t i = 0; i < group.size(); ++i) {
    const json::Value value = group.ValueAt(i);
    std::string key(group.KeyAt(i));
    if (value.IsString()) {
      table.insert_or_assign(std::move(key), std::string(value.AsString()));
    } else {
      table.erase(key);
    }
  }
  return table;
}

std::map<std::string, StringMap, std::less<>> toNestedStringMap(const json::Value& group) {
  std::map<std::string, StringMap, std::less<>> table;
  if (!group.IsObject()) return table;
  for (std::size_t i = 0; i < group.size(); ++i) {
    table.insert_or_assign(std::string(group.KeyAt(i)), toStringMap(group.ValueAt(i)));
  }
  return table;
}

}  // namespace

std::string Resolver::url(std::string_view path) const { return Cat(BaseURL, "/", path); }

support::Result<std::string> Resolver::ResolveBg(std::string_view name) const {
  const auto found = Bg.find(name);
  if (found == Bg.end()) return support::Fail(Cat("resolver: unknown bg asset ", Quote(name)));
  return url(found->second);
}

support::Result<std::string> Resolver::ResolveCharacter(std::string_view character,
                                                        std::string_view look) const {
  const auto poses = Characters.find(character);
  if (poses == Characters.end()) {
    return support::Fail(Cat("resolver: unknown character ", Quote(character)));
  }
  const auto found = poses->second.find(look);
  if (found == poses->second.end()) {
    return support::Fail(
        Cat("resolver: unknown pose ", Quote(look), " for character ", Quote(character)));
  }
  return url(found->second);
}

support::Result<std::string> Resolver::ResolveMusic(std::string_view name) const {
  const auto found = Music.find(name);
  if (found == Music.end())
    return support::Fail(Cat("resolver: unknown music asset ", Quote(name)));
  return url(found->second);
}

support::Result<std::string> Resolver::ResolveSfx(std::string_view name) const {
  const auto found = Sfx.find(name);
  if (found == Sfx.end()) return support::Fail(Cat("resolver: unknown sfx asset ", Quote(name)));
  return url(found->second);
}

support::Result<std::string> Resolver::ResolveCg(std::string_view name) const {
  const auto found = Cg.find(name);
  if (found == Cg.end()) return support::Fail(Cat("resolver: unknown cg asset ", Quote(name)));
  return url(found->second);
}

support::Result<std::string> Resolver::ResolveMinigame(std::string_view game_id) const {
  const auto found = Minigames.find(game_id);
  if (found == Minigames.end()) {
    return support::Fail(Cat("resolver: unknown minigame ", Quote(game_id)));
  }
  return url(found->second);
}

support::Result<Resolver> ParseMapping(std::string_view bytes) {
  auto parsed = json::Document::Parse(bytes);
  if (!parsed) return support::WrapFailure(parsed, "resolver: parse mapping file");
  const json::Value root = (*parsed)->Root();
  Resolver resolver;
  if (root.IsNull()) return resolver;
  if (!root.IsObject()) {
    return support::Fail(
        Cat("resolver: parse mapping file: expected an object, got ", json::TypeName(root.type())));
  }
  // Both keys match in any letter case; when several members match, each is
  // checked and the last one decides (a null one leaves "base_url" as it was
  // and clears "assets").
  std::optional<json::Value> assets;
  for (std::size_t i = 0; i < root.size(); ++i) {
    const std::string_view key = root.KeyAt(i);
    const json::Value value = root.ValueAt(i);
    if (support::EqualFold(key, "base_url")) {
      if (value.IsNull()) continue;
      if (!value.IsString()) {
        return support::Fail(Cat("resolver: parse mapping file: base_url must be a string, got ",
                                 json::TypeName(value.type())));
      }
      resolver.BaseURL = std::string(value.AsString());
    } else if (support::EqualFold(key, "assets")) {
      if (!value.IsNull() && !value.IsObject()) {
        return support::Fail(Cat("resolver: parse mapping file: assets must be an object, got ",
                                 json::TypeName(value.type())));
      }
      assets = value;
    }
  }
  if (!assets || assets->IsNull()) return resolver;
  const auto group = [&](std::string_view key) { return assets->Find(key); };
  if (auto value = group("bg")) resolver.Bg = toStringMap(*value);
  if (auto value = group("music")) resolver.Music = toStringMap(*value);
  if (auto value = group("sfx")) resolver.Sfx = toStringMap(*value);
  if (auto value = group("cg")) resolver.Cg = toStringMap(*value);
  if (auto value = group("minigames")) resolver.Minigames = toStringMap(*value);
  if (auto value = group("characters")) resolver.Characters = toNestedStringMap(*value);
  return resolver;
}

support::Result<Resolver> LoadMapping(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return support::WrapFailure(bytes, "resolver: read mapping file");
  return ParseMapping(*bytes);
}

}  // namespace resolver
