// Asset mapping files on arbitrary bytes, read through the in-memory half of
// LoadMapping, then every lookup kind on the handles the file defines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "require.h"
#include "resolver/resolver.h"

namespace {

// Mapping files are small tables; larger inputs only add entries.
constexpr std::size_t kMaxInputBytes = 32 * 1024;

// Bounds the lookups per group, so one run stays short however many
// entries a file has.
constexpr int kLookupsPerGroup = 8;

void LookUp(const resolver::StringMap& table,
            support::Result<std::string> (resolver::Resolver::*lookup)(std::string_view) const,
            const resolver::Resolver& mapping) {
  int count = 0;
  for (const auto& [handle, path] : table) {
    if (++count > kLookupsPerGroup) break;
    auto url = (mapping.*lookup)(handle);
    fuzz::Require(url.has_value(), "a handle in the table resolves");
  }
  // Only the lookup's safety is checked for these handles: the input may
  // hold them, so either outcome is correct and the result is dropped.
  (void)(mapping.*lookup)("");
  (void)(mapping.*lookup)("no such handle");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto mapping = resolver::ParseMapping(bytes);
  if (!mapping) {
    fuzz::Require(mapping.error().message().starts_with("resolver: parse mapping file: "),
                  "a parse failure names the mapping file");
    return 0;
  }
  LookUp(mapping->Bg, &resolver::Resolver::ResolveBg, *mapping);
  LookUp(mapping->Music, &resolver::Resolver::ResolveMusic, *mapping);
  LookUp(mapping->Sfx, &resolver::Resolver::ResolveSfx, *mapping);
  LookUp(mapping->Cg, &resolver::Resolver::ResolveCg, *mapping);
  LookUp(mapping->Minigames, &resolver::Resolver::ResolveMinigame, *mapping);
  int count = 0;
  for (const auto& [character, looks] : mapping->Characters) {
    if (++count > kLookupsPerGroup) break;
    for (const auto& [look, path] : looks) {
      fuzz::Require(mapping->ResolveCharacter(character, look).has_value(),
                    "a character look in the table resolves");
    }
    // The input may hold this look, so either outcome is correct.
    (void)mapping->ResolveCharacter(character, "no such look");
  }
  return 0;
}
