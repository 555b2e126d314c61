#include "compilation/compile_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "compilation/compile_source.h"
#include "compilation/source_walk.h"
#include "support/read_file.h"
#include "support/strings.h"
#include "support/system_error.h"

namespace compilation {
namespace {

using support::Cat;
using support::Fail;

// Reads, parses, validates and emits one source file, adding its findings
// to the list. The document is laid out nested indent_levels deep.
support::Result<std::string> compileFileInto(const std::string& path,
                                             const emitter::AssetResolver& resolver,
                                             std::vector<Diagnostic>& diagnostics,
                                             std::size_t indent_levels) {
  support::Result<std::string> source = support::ReadWholeFile(path);
  if (!source) return support::WrapFailure(source, Cat("read ", path));
  SourceOutcome outcome = CompileSource(*source, resolver, Emission::kWhenValid, indent_levels);
  switch (outcome.Reached) {
    case Stage::kParse:
      return Fail(outcome.Failure.Wrap(Cat("parse ", path)));
    case Stage::kValidate:
      for (const validator::Error& error : outcome.Errors) {
        diagnostics.push_back({Diagnostic::Kind::kError, path, error.Text()});
      }
      return Fail(Cat("compile ", path, ": validation errors \u2014 run `dsc fix ", path,
                      "` to attempt auto-repair"));
    case Stage::kEmit:
      return Fail(outcome.Failure.Wrap(Cat("emit ", path)));
    case Stage::kComplete:
      break;
  }
  for (emitter::Warning& warning : outcome.Warnings) {
    diagnostics.push_back({Diagnostic::Kind::kWarning, path, std::move(warning.Message)});
  }
  return std::move(outcome.Json);
}

// What compiling one file of a directory gave.
struct FileOutcome {
  std::vector<Diagnostic> Diagnostics;
  support::Result<std::string> Json = std::string();  // laid out as an element of the array
};

// The source files of the directory in walk order. A walk that fails part
// way keeps the files met before the failure and its error.
struct WalkedSources {
  std::vector<std::string> Paths;
  support::Status Failure;
};

WalkedSources walkAll(const std::string& directory) {
  WalkedSources walked;
  walked.Failure = WalkSources(directory, [&](const std::string& path) -> support::Status {
    walked.Paths.push_back(path);
    return {};
  });
  return walked;
}

// Calls work(index) for every index below count, each once, on the given
// number of threads; a thread stops once work returns false.
template <class Work>
void forEachIndex(std::size_t count, unsigned threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    while (true) {
      const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
      if (index >= count || !work(index)) return;
    }
  };
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
  std::vector<std::jthread> workers;
  workers.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) workers.emplace_back(run);
  run();
}

// Compiles every file on the given number of threads. Each worker claims
// the next file in walk order and fills that file's own slot, so nothing
// depends on the thread count; files after one that failed are skipped,
// since only findings up to the first failure are kept.
std::vector<FileOutcome> compileAll(const std::vector<std::string>& paths,
                                    const emitter::AssetResolver& resolver, unsigned threads) {
  std::vector<FileOutcome> outcomes(paths.size());
  std::atomic<std::size_t> first_failure{paths.size()};
  forEachIndex(paths.size(), threads, [&](std::size_t index) {
    if (index > first_failure.load(std::memory_order_relaxed)) return false;
    FileOutcome& outcome = outcomes[index];
    outcome.Json = compileFileInto(paths[index], resolver, outcome.Diagnostics, 1);
    if (outcome.Json) return true;
    std::size_t failed = first_failure.load(std::memory_order_relaxed);
    while (index < failed && !first_failure.compare_exchange_weak(failed, index)) {
    }
    return true;
  });
  return outcomes;
}

// The documents, already laid out as elements, as one JSON array. Each is
// copied to its place (and released) on the given number of threads.
std::string joinDocuments(std::vector<FileOutcome>& files, unsigned threads) {
  constexpr std::string_view kOpen = "[", kFirst = "\n  ", kNext = ",\n  ", kClose = "\n]";
  std::vector<std::size_t> starts(files.size());
  std::size_t size = kOpen.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    starts[i] = size;
    size += (i == 0 ? kFirst : kNext).size() + files[i].Json->size();
  }
  size += kClose.size();
  std::string out;
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    std::memcpy(data, kOpen.data(), kOpen.size());
    forEachIndex(files.size(), threads, [&](std::size_t i) {
      const std::string_view separator = i == 0 ? kFirst : kNext;
      std::string& document = *files[i].Json;
      char* cursor = data + starts[i];
      std::memcpy(cursor, separator.data(), separator.size());
      std::memcpy(cursor + separator.size(), document.data(), document.size());
      std::string().swap(document);
      return true;
    });
    std::memcpy(data + size - kClose.size(), kClose.data(), kClose.size());
    return size;
  });
  return out;
}

}  // namespace

PathOutcome CompileFile(const std::string& path, const emitter::AssetResolver& resolver) {
  PathOutcome outcome;
  outcome.Json = compileFileInto(path, resolver, outcome.Diagnostics, 0);
  return outcome;
}

PathOutcome CompileDirectory(const std::string& directory, const emitter::AssetResolver& resolver,
                             unsigned threads) {
  PathOutcome outcome;
  WalkedSources walked = walkAll(directory);
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<FileOutcome> files = compileAll(walked.Paths, resolver, threads);

  // Findings in walk order, up to and including the first failing file.
  for (FileOutcome& file : files) {
    for (Diagnostic& diagnostic : file.Diagnostics) {
      outcome.Diagnostics.push_back(std::move(diagnostic));
    }
    if (!file.Json) {
      outcome.Json = Fail(file.Json.error());
      return outcome;
    }
  }
  if (!walked.Failure) {
    outcome.Json = Fail(walked.Failure.error());
    return outcome;
  }
  outcome.Json = files.empty() ? std::string("null") : joinDocuments(files, threads);
  return outcome;
}

PathOutcome CompilePath(const std::string& path, const emitter::AssetResolver& resolver,
                        unsigned threads) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    PathOutcome outcome;
    outcome.Json = Fail(support::SystemError("stat", path, errno));
    return outcome;
  }
  return S_ISDIR(info.st_mode) ? CompileDirectory(path, resolver, threads)
                               : CompileFile(path, resolver);
}

}  // namespace compilation
