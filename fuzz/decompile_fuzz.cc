// dsc decompile on arbitrary bytes. The file names it suggests become paths
// under the output directory, so each must be one plain, unique component;
// the mapping text it writes must load as a mapping again.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "decompiler/decompiler.h"
#include "require.h"
#include "resolver/resolver.h"

namespace {

// Enough for stories of dozens of steps with nested branches.
constexpr std::size_t kMaxInputBytes = 128 * 1024;

bool IsPlainComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  auto result = decompiler::Decompile(document);
  if (!result) return 0;

  std::set<std::string> names;
  for (const decompiler::EpisodeFile& file : result->Episodes) {
    fuzz::Require(IsPlainComponent(file.Name), "an episode file name is one plain component");
    fuzz::Require(file.Name.ends_with(".ds.md"), "an episode file name ends .ds.md");
    fuzz::Require(names.insert(file.Name).second, "episode file names are unique");
  }
  fuzz::Require(resolver::ParseMapping(result->Mapping).has_value(),
                "the rebuilt mapping file loads as a mapping");
  return 0;
}
