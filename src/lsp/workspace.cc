/*
 * Keeps one text per source path, taken from the disk or from the editor, and derives outlines and
 * findings from those texts on request. Load fills the map from a folder; Open and Change then put
 * the editor's text over an entry, and Close or Reload put the disk's text back. The open flag
 * decides who wins when a file also changes on disk.
 */
#include "lsp/workspace.h"

#include <sys/stat.h>

#include "check/check.h"
#include "compilation/source_walk.h"
#include "support/read_file.h"

namespace lsp {

void Workspace::Load(const std::string& root) {
  root_ = root;
  sources_.clear();
  mapping_.reset();
  if (root.empty()) return;
  for (const char* name : kMappingNames) {
    const std::string path = root + "/" + name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    auto loaded = resolver::LoadMapping(path);
    if (loaded) mapping_ = *std::move(loaded);
    // The first file that exists ends the search even when it fails to load; the mapping then
    // stays empty.
    break;
  }
  std::vector<std::string> paths;
  const support::Status walked =
      compilation::WalkSources(root, [&](const std::string& path) -> support::Status {
        paths.push_back(path);
        return {};
      });
  // A walk that fails part way still serves the files it found.
  (void)walked;
  for (const std::string& path : paths) {
    auto text = support::ReadWholeFile(path);
    if (text) sources_[path] = Source{*std::move(text), false, std::nullopt};
  }
}

void Workspace::Open(const std::string& path, std::string text) {
  sources_[path] = Source{std::move(text), true, std::nullopt};
}

void Workspace::Change(const std::string& path, std::string text) {
  Source& source = sources_[path];
  source.Text = std::move(text);
  source.Open = true;
  source.Outline.reset();
}

void Workspace::Close(const std::string& path) {
  // The added slash keeps a sibling out: with root "/a/story", the path "/a/story2/x" is outside.
  const bool inFolder = !root_.empty() && path.starts_with(root_ + "/");
  auto text = support::ReadWholeFile(path);
  if (!text || !inFolder || !compilation::IsSourcePath(path)) {
    sources_.erase(path);
    return;
  }
  sources_[path] = Source{*std::move(text), false, std::nullopt};
}

void Workspace::Reload(const std::string& path) {
  const Source* known = Find(path);
  // Past this point the text came from the disk or the path is new, so Close does the rereading,
  // adding or erasing.
  if (known != nullptr && known->Open) return;
  Close(path);
}

const Source* Workspace::Find(const std::string& path) const {
  const auto found = sources_.find(path);
  return found == sources_.end() ? nullptr : &found->second;
}

const Outline& Workspace::OutlineOf(const Source& source) const {
  // The outline is computed once per text; the reference stays good until the source's text
  // changes or its entry is replaced or erased.
  if (!source.Outline) source.Outline = lsp::OutlineOf(source.Text);
  return *source.Outline;
}

std::map<std::string, std::vector<check::Diagnostic>> Workspace::Check() const {
  std::vector<check::Document> documents;
  documents.reserve(sources_.size());
  std::map<std::string, std::vector<check::Diagnostic>> found;
  for (const auto& [path, source] : sources_) {
    documents.push_back(check::Document{path, source.Text});
    found[path];
  }
  check::CheckOptions options;
  options.Assets = Mapping();
  for (check::Diagnostic& diagnostic : check::CheckStory(documents, options)) {
    found[diagnostic.File].push_back(std::move(diagnostic));
  }
  return found;
}

}  // namespace lsp
