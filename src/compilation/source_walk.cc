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

// The entry names of a directory in byte order, without "." and "..".
support::Result<std::vector<std::string>> sortedEntries(const std::string& directory) {
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return Fail(support::SystemError("open", directory, errno));
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  ::closedir(stream);
  if (read_error != 0) return Fail(support::SystemError("read", directory, read_error));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

bool IsSourcePath(std::string_view path) {
  return path.ends_with(".ds.md") || path.ends_with(".ds");
}

support::Status WalkSources(const std::string& directory,
                            const std::function<support::Status(const std::string&)>& visit) {
  auto names = sortedEntries(directory);
  if (!names) return Fail(names.error());
  for (const std::string& name : *names) {
    const std::string path = joinPath(directory, name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      return Fail(support::SystemError("lstat", path, errno));
    }
    if (S_ISDIR(info.st_mode)) {
      if (auto walked = WalkSources(path, visit); !walked) return walked;
      continue;
    }
    if (!IsSourcePath(path)) continue;
    if (auto visited = visit(path); !visited) return visited;
  }
  return {};
}

}  // namespace compilation
