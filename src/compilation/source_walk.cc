#include "compilation/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "support/strings.h"
#include "support/system_error.h"

namespace compilation {
namespace {

using support::Cat;
using support::Fail;

std::string joinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return Cat(directory, "/", name);
}

// A directory entry: its name and its type, where readdir knows it (most
// file systems say, which spares an lstat per file).
struct Entry {
  std::string Name;
  unsigned char Type = DT_UNKNOWN;

  bool operator<(const Entry& other) const { return Name < other.Name; }
};

// The entries of a directory in byte order of their names, without "." and
// "..".
support::Result<std::vector<Entry>> sortedEntries(const std::string& directory) {
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return Fail(support::SystemError("open", directory, errno));
  std::vector<Entry> entries;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
  }
  const int read_error = errno;
  ::closedir(stream);
  if (read_error != 0) return Fail(support::SystemError("read", directory, read_error));
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Whether the entry is a directory itself (not a link to one).
support::Result<bool> isDirectory(const Entry& entry, const std::string& path) {
  if (entry.Type != DT_UNKNOWN) return entry.Type == DT_DIR;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Fail(support::SystemError("lstat", path, errno));
  return S_ISDIR(info.st_mode);
}

}  // namespace

bool IsSourcePath(std::string_view path) {
  return path.ends_with(".ds.md") || path.ends_with(".ds");
}

DirectorySteps ListWalkSteps(const std::string& directory) {
  DirectorySteps listed;
  auto entries = sortedEntries(directory);
  if (!entries) {
    listed.Failure = Fail(entries.error());
    return listed;
  }
  for (const Entry& entry : *entries) {
    std::string path = joinPath(directory, entry.Name);
    auto directory_entry = isDirectory(entry, path);
    if (!directory_entry) {
      listed.Failure = Fail(directory_entry.error());
      return listed;
    }
    if (*directory_entry || IsSourcePath(path)) {
      listed.Steps.push_back({std::move(path), *directory_entry});
    }
  }
  return listed;
}

support::Status WalkSources(const std::string& directory,
                            const std::function<support::Status(const std::string&)>& visit) {
  DirectorySteps listed = ListWalkSteps(directory);
  for (const WalkStep& step : listed.Steps) {
    if (step.Subdirectory) {
      if (auto walked = WalkSources(step.Path, visit); !walked) return walked;
    } else if (auto visited = visit(step.Path); !visited) {
      return visited;
    }
  }
  return listed.Failure;
}

}  // namespace compilation
