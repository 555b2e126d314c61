// The story that one server serves: every source file of the workspace
// folder, with the editor's text in place of the disk's for open
// documents, the folder's asset mapping, and the findings of `dsc check`
// over all of them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/diagnostic.h"
#include "lsp/outline.h"
#include "resolver/resolver.h"

namespace lsp {

struct Source {
  std::string Text;
  bool Open = false;  // the editor owns the text
  // Filled on demand, cleared when the text changes.
  mutable std::optional<lsp::Outline> Outline;
};

class Workspace {
 public:
  // Reads the sources under root (nothing when root is empty) and the
  // mapping file beside them. Unreadable files are left out.
  void Load(const std::string& root);

  [[nodiscard]] const std::string& Root() const { return root_; }
  [[nodiscard]] const resolver::Resolver* Mapping() const {
    return mapping_ ? &*mapping_ : nullptr;
  }

  void Open(const std::string& path, std::string text);
  void Change(const std::string& path, std::string text);
  // Back to the disk's text, or out of the story when the file is gone or
  // lies outside the folder.
  void Close(const std::string& path);
  // A file changed on disk: read again unless the editor owns its text.
  void Reload(const std::string& path);

  [[nodiscard]] const Source* Find(const std::string& path) const;
  [[nodiscard]] const Outline& OutlineOf(const Source& source) const;
  [[nodiscard]] const std::map<std::string, Source>& Sources() const { return sources_; }

  // Runs the checks of `dsc check` over the whole story; returns the
  // findings per path (every source has an entry, empty when clean).
  [[nodiscard]] std::map<std::string, std::vector<check::Diagnostic>> Check() const;

 private:
  std::string root_;
  std::optional<resolver::Resolver> mapping_;
  // By path: the byte order of paths is the order of a directory walk.
  std::map<std::string, Source> sources_;
};

// The mapping file of a folder: the first of these names that exists.
inline constexpr const char* kMappingNames[] = {"assets.json", "assets_mapping.json"};

}  // namespace lsp
