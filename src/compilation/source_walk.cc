#include "compilation/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/system_error.h"

namespace compilation {
namespace {

using support::Fail;

// The entries of a directory: their names one after another in one
// buffer (no allocation per entry), and for each where its name lies and
// its type, where readdir knows it (most file systems say, which spares an
// lstat per file).
struct Entry {
  std::size_t Start = 0;
  std::size_t Length = 0;
  unsigned char Type = DT_UNKNOWN;
};
struct Entries {
  std::string Names;
  std::vector<Entry> List;

  std::string_view name(const Entry& entry) const {
    return std::string_view(Names).substr(entry.Start, entry.Length);
  }
};

// The entries of a directory in byte order of their names, without "." and
// "..".
support::Result<Entries> sortedEntries(const std::string& directory) {
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return Fail(support::SystemError("open", directory, errno));
  Entries entries;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.List.push_back({entries.Names.size(), name.size(), entry->d_type});
    entries.Names += name;
  }
  const int read_error = errno;
  ::closedir(stream);
  if (read_error != 0) return Fail(support::SystemError("read", directory, read_error));
  std::sort(entries.List.begin(), entries.List.end(), [&](const Entry& left, const Entry& right) {
    return entries.name(left) < entries.name(right);
  });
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
  const std::string_view separator = directory.ends_with('/') ? "" : "/";
  listed.Steps.reserve(entries->List.size());
  for (const Entry& entry : entries->List) {
    const std::string_view name = entries->name(entry);
    std::string path;
    path.reserve(directory.size() + separator.size() + name.size());
    path.append(directory).append(separator).append(name);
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
                            const std::function<support::Status(std::string&&)>& visit) {
  DirectorySteps listed = ListWalkSteps(directory);
  for (WalkStep& step : listed.Steps) {
    if (step.Subdirectory) {
      if (auto walked = WalkSources(step.Path, visit); !walked) return walked;
    } else if (auto visited = visit(std::move(step.Path)); !visited) {
      return visited;
    }
  }
  return listed.Failure;
}

}  // namespace compilation
