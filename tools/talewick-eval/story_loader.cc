/*
 * Loads every address, then compiles and decodes the documents one by one, then merges the
 * bundles. Since loading finishes first, an address that fails to load ends the run before any
 * compile. The order, primary first and then episodes, holds through to the merge, and the first
 * error returns without a partial bundle.
 */
#include "story_loader.h"

#include "dsc_client/local.h"
#include "load_compiled.h"
#include "source/load.h"

namespace talewick {

using support::Fail;

support::Result<player::Bundle> LoadStoryBundle(const StoryAddresses& addresses, std::istream& in,
                                                std::ostream& progress) {
  std::vector<std::string> all = {addresses.primary};
  all.insert(all.end(), addresses.episodes.begin(), addresses.episodes.end());

  const source::LoadContext context{&in, source::kFetchTimeLimit};
  std::vector<source::Document> documents;
  bool any_source = false;
  for (const std::string& address : all) {
    auto document = source::Load(context, address);
    if (!document) return Fail(document.error());
    // Stays true once set: JSON, source, JSON still ends as true, so the mapping is read once for
    // all compiles.
    any_source = any_source || !source::IsJSON(document->Data);
    documents.push_back(std::move(*document));
  }

  // The mapping only matters to the compiler, so JSON-only runs never read it.
  std::string assets;
  if (any_source && !addresses.assets.empty()) {
    auto mapping = source::Load(context, addresses.assets);
    if (!mapping) return support::WrapFailure(mapping, "load assets mapping");
    assets = std::move(mapping->Data);
  }

  const dsc_client::Local compiler{addresses.compilerBinary, nullptr};
  std::vector<player::Bundle> bundles;
  for (source::Document& document : documents) {
    if (!source::IsJSON(document.Data)) {
      // Flushed so the line is out before the compile starts, however long that takes.
      progress << CompilingLine(document.Name, addresses.compilerBinary) << std::flush;
      auto compiled = compiler.Compile(document.Data, assets);
      if (!compiled) return Fail(compiled.error());
      document.Data = std::move(*compiled);
    }
    // The text is not needed again: the bundle keeps it instead of a copy.
    auto bundle = player::DecodeOwnedBundle(std::move(document.Data));
    if (!bundle) return Fail(bundle.error());
    bundles.push_back(std::move(*bundle));
  }

  std::vector<const player::Bundle*> parts;
  // Pointers are taken only after bundles stops growing, as a reallocating push_back would leave
  // earlier ones dangling.
  for (const player::Bundle& bundle : bundles) parts.push_back(&bundle);
  return player::MergeBundles(parts);
}

}  // namespace talewick
