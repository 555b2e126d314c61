/*
 * Turns an address into JSON text: JSON documents pass straight through, and others are compiled
 * by a local binary, with load errors returned before anything is compiled.
 */
#include "load_compiled.h"

#include "dsc_client/local.h"
#include "support/strings.h"

namespace talewick {

std::string CompilingLine(std::string_view document_name, std::string_view compiler_binary) {
  return support::Cat("Compiling ", document_name, " via local ", compiler_binary, " ...\n");
}

support::Result<std::string> LoadCompiled(const source::LoadContext& context,
                                          std::string_view address, std::string_view assets_address,
                                          const std::string& compiler_binary,
                                          std::ostream& progress) {
  auto document = source::Load(context, address);
  if (!document) return support::Fail(document.error());
  // Returns before the assets are loaded, so a bad assets address does not matter for JSON.
  if (source::IsJSON(document->Data)) return std::move(document->Data);
  std::string assets;
  // Without an assets address the compiler gets an empty string.
  if (!assets_address.empty()) {
    auto mapping = source::Load(context, assets_address);
    if (!mapping) return support::WrapFailure(mapping, "load assets mapping");
    assets = std::move(mapping->Data);
  }
  // Flushed so that the line is visible while the compiler runs.
  progress << CompilingLine(document->Name, compiler_binary) << std::flush;
  return dsc_client::Local{compiler_binary, nullptr}.Compile(document->Data, assets);
}

}  // namespace talewick
