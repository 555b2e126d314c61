#include "compilation/compile_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "compilation/compile_source.h"
#include "compilation/document_arena.h"
#include "compilation/source_walk.h"
#include "support/read_file.h"
#include "support/strings.h"
#include "support/system_error.h"

namespace compilation {
namespace {

using support::Cat;
using support::Fail;

// Reads, parses, validates and emits one source file, adding its findings
// to the list. The document is laid out nested indent_levels deep; with a
// sink it goes there, otherwise it is returned.
support::Result<std::string> compileFileInto(const std::string& path,
                                             const emitter::AssetResolver& resolver,
                                             std::vector<Diagnostic>& diagnostics,
                                             std::size_t indent_levels, json::Sink* sink = nullptr,
                                             TreeRelease release = TreeRelease::kFreed,
                                             unsigned threads = 1) {
  support::Result<std::string> source = support::ReadWholeFile(path);
  if (!source) return support::WrapFailure(source, Cat("read ", path));
  SourceOutcome outcome =
      CompileSource(*source, resolver, Emission::kWhenValid, indent_levels, sink, release, threads);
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
  // Empty once compiled: the document, laid out as an element of the
  // array, is held in a DocumentArena.
  support::Result<std::string> Json = std::string();
  std::string_view Document;
  // Set (with release ordering) once the fields above are final.
  std::atomic<bool> Done{false};
};

// The source files of the directory in walk order. A walk that fails part
// way keeps the files met before the failure and its error.
struct WalkedSources {
  std::vector<std::string> Paths;
  support::Status Failure;
};

// Calls work(t) once for every t below threads, each on a thread of its
// own; the calling thread takes t = 0. Returns once all have returned.
template <class Work>
void onThreads(std::size_t threads, const Work& work) {
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back([&work, t] { work(t); });
  work(0);
}

// WalkSources, with the paths moved into paths rather than copied.
support::Status appendSources(const std::string& directory, std::vector<std::string>& paths) {
  DirectorySteps listed = ListWalkSteps(directory);
  for (WalkStep& step : listed.Steps) {
    if (!step.Subdirectory) {
      paths.push_back(std::move(step.Path));
    } else if (support::Status walked = appendSources(step.Path, paths); !walked) {
      return walked;
    }
  }
  return listed.Failure;
}

WalkedSources walkInto(const std::string& directory) {
  WalkedSources walked;
  walked.Failure = appendSources(directory, walked.Paths);
  return walked;
}

// The walk with the subdirectories at the top walked side by side on the
// given number of threads, their sources then joined in walk order: the
// same paths and the same first failure as one walk.
WalkedSources walkAll(const std::string& directory, unsigned threads) {
  DirectorySteps top = ListWalkSteps(directory);
  std::vector<std::size_t> subdirectories;
  for (std::size_t i = 0; i < top.Steps.size(); ++i) {
    if (top.Steps[i].Subdirectory) subdirectories.push_back(i);
  }
  std::vector<WalkedSources> subtrees(top.Steps.size());
  std::atomic<std::size_t> next{0};
  auto walkSome = [&] {
    for (std::size_t k = next++; k < subdirectories.size(); k = next++) {
      subtrees[subdirectories[k]] = walkInto(top.Steps[subdirectories[k]].Path);
    }
  };
  onThreads(std::min<std::size_t>(threads, subdirectories.size()),
            [&](std::size_t) { walkSome(); });

  WalkedSources walked;
  for (std::size_t i = 0; i < top.Steps.size(); ++i) {
    if (!top.Steps[i].Subdirectory) {
      walked.Paths.push_back(std::move(top.Steps[i].Path));
      continue;
    }
    WalkedSources& subtree = subtrees[i];
    walked.Paths.insert(walked.Paths.end(), std::make_move_iterator(subtree.Paths.begin()),
                        std::make_move_iterator(subtree.Paths.end()));
    if (!subtree.Failure) {
      walked.Failure = std::move(subtree.Failure);
      return walked;
    }
  }
  walked.Failure = std::move(top.Failure);
  return walked;
}

// Documents compiled ahead of the one being written, at most (per thread),
// and the bytes they hold, at most: bound the memory held for documents
// that wait for an earlier one, while leaving every thread work for as long
// as one thread may be held up (a file that takes much longer than the
// rest, or a thread the system pauses for a few time slices).
constexpr std::size_t kDocumentsAheadPerThread = 512;
constexpr std::size_t kBytesAhead = 64u << 20;

// The array of a directory's documents, written to the sink in walk order.
// Documents are laid out as elements already; this adds the brackets and
// the separators, and hands each batch of documents to the sink as one
// gathered write, so that neither a copy nor a system call per document is
// needed.
class ArrayWriter {
 public:
  explicit ArrayWriter(json::Sink& out) : out_(out) {}

  // Writes the files' documents; returns the bytes they held.
  std::size_t Add(std::span<FileOutcome* const> files) {
    pieces_.clear();
    std::size_t bytes = 0;
    for (FileOutcome* file : files) {
      pieces_.push_back(count_ == 0 ? std::string_view("[\n  ") : std::string_view(",\n  "));
      pieces_.push_back(file->Document);
      bytes += file->Document.size();
      file->Document = {};
      ++count_;
    }
    if (!pieces_.empty()) out_.Gather(pieces_);
    return bytes;
  }

  // "null" for a directory without sources.
  void Finish() {
    const std::string_view end = count_ == 0 ? std::string_view("null") : std::string_view("\n]");
    out_.Gather(std::span(&end, 1));
  }

 private:
  json::Sink& out_;
  std::vector<std::string_view> pieces_;
  std::size_t count_ = 0;
};

// Documents written in one gathered write at most: enough to make the
// system calls few, few enough to be released soon after they are ready.
constexpr std::size_t kDocumentsPerWrite = 256;

// Compiles every file on the given number of threads. Each worker claims
// the next file in walk order and fills that file's own slot, so nothing
// depends on the thread count; files after one that failed are skipped,
// since only findings up to the first failure are kept. Each worker holds
// its documents in an arena of its own. With kAsReady the worker that
// completes the next document to write writes it, and every one after it
// that is ready, while the others go on compiling; a worker waits only when
// it is too far ahead of the writing, and takes no lock otherwise.
class DirectoryCompile {
 public:
  DirectoryCompile(const std::vector<std::string>& paths, const emitter::AssetResolver& resolver,
                   unsigned threads, ArrayWriter& array, Delivery delivery, json::Sink& out)
      : paths_(paths),
        resolver_(resolver),
        threads_(std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(paths.size())))),
        array_(array),
        delivery_(delivery),
        out_(out),
        outcomes_(paths.size()),
        first_failure_(paths.size()) {
    arenas_.reserve(threads_);
    for (unsigned t = 0; t < threads_; ++t) {
      if (delivery == Delivery::kAsReady) {
        arenas_.emplace_back(written_);
      } else {
        arenas_.emplace_back();
      }
    }
  }

  // Compiles them all; the outcomes are in walk order.
  std::vector<FileOutcome>& Run() {
    if (paths_.empty()) return outcomes_;
    onThreads(threads_, [this](std::size_t worker) { work(worker); });
    return outcomes_;
  }

 private:
  void work(std::size_t worker) {
    DocumentArena& arena = arenas_[worker];
    while (true) {
      const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= paths_.size() || !waitForRoom(index)) return;
      FileOutcome& outcome = outcomes_[index];
      outcome.Json = compileFileInto(paths_[index], resolver_, outcome.Diagnostics, 1, &arena);
      if (outcome.Json) {
        outcome.Document = arena.End(index);
        held_bytes_.fetch_add(outcome.Document.size(), std::memory_order_relaxed);
      } else {
        arena.Drop();
        std::size_t failed = first_failure_.load(std::memory_order_relaxed);
        while (index < failed && !first_failure_.compare_exchange_weak(failed, index)) {
        }
        wakeWaiting();
      }
      outcome.Done.store(true, std::memory_order_seq_cst);
      if (delivery_ == Delivery::kAsReady) writeReady();
    }
  }

  // Whether the file at index is still to be compiled; with kAsReady, waits
  // until it is close enough to the one being written. The next document
  // to write never waits, so the writing always goes on.
  bool waitForRoom(std::size_t index) {
    if (stopped(index)) return false;
    if (delivery_ != Delivery::kAsReady || hasRoom(index)) return true;
    std::unique_lock lock(mutex_);
    waiting_.fetch_add(1, std::memory_order_seq_cst);
    room_.wait(lock, [&] { return hasRoom(index) || stopped(index); });
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    return !stopped(index);
  }

  bool hasRoom(std::size_t index) const {
    const std::size_t written = written_.load(std::memory_order_seq_cst);
    return index <= written || (index < written + kDocumentsAheadPerThread * threads_ &&
                                held_bytes_.load(std::memory_order_relaxed) < kBytesAhead);
  }

  bool stopped(std::size_t index) const {
    return index > first_failure_.load(std::memory_order_seq_cst) ||
           out_failed_.load(std::memory_order_seq_cst);
  }

  // Wakes the workers waiting for room, if any: taking the lock first means
  // none is between its last look and its wait.
  void wakeWaiting() {
    if (waiting_.load(std::memory_order_seq_cst) == 0) return;
    { const std::lock_guard lock(mutex_); }
    room_.notify_all();
  }

  // Writes the documents that are ready, unless another worker is writing
  // them already. A worker that finds the writing taken leaves its document
  // to the writer, which looks again once it has let go of the writing.
  void writeReady() {
    while (!writing_.exchange(true, std::memory_order_seq_cst)) {
      std::size_t written = written_.load(std::memory_order_relaxed);
      while (!out_failed_.load(std::memory_order_relaxed)) {
        batch_.clear();
        for (std::size_t next = written;
             next < outcomes_.size() && batch_.size() < kDocumentsPerWrite; ++next) {
          FileOutcome& file = outcomes_[next];
          if (!file.Done.load(std::memory_order_acquire) || !file.Json) break;
          batch_.push_back(&file);
        }
        if (batch_.empty()) break;
        held_bytes_.fetch_sub(array_.Add(batch_), std::memory_order_relaxed);
        // Only the writing worker asks the sink, which need not be safe to
        // ask from other threads.
        if (out_.Failed()) out_failed_.store(true, std::memory_order_seq_cst);
        written += batch_.size();
        // Releases the documents' bytes to the arenas that hold them.
        written_.store(written, std::memory_order_seq_cst);
        wakeWaiting();
      }
      writing_.store(false, std::memory_order_seq_cst);
      // A document that became ready while the writing was held was left
      // here; whoever finished it saw the writing taken.
      if (out_failed_.load(std::memory_order_relaxed)) break;
      if (written >= outcomes_.size()) break;
      const FileOutcome& next = outcomes_[written];
      if (!next.Done.load(std::memory_order_seq_cst) || !next.Json) break;
    }
    // A failed sink ends the compile: wake those waiting for room.
    if (out_failed_.load(std::memory_order_relaxed)) wakeWaiting();
  }

  const std::vector<std::string>& paths_;
  const emitter::AssetResolver& resolver_;
  const unsigned threads_;
  ArrayWriter& array_;
  const Delivery delivery_;
  json::Sink& out_;
  std::vector<FileOutcome> outcomes_;
  std::vector<DocumentArena> arenas_;  // one per worker
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> first_failure_;
  std::atomic<bool> out_failed_{false};
  // Documents written, all in walk order; their bytes may be reused.
  std::atomic<std::size_t> written_{0};
  std::atomic<std::size_t> held_bytes_{0};  // of documents compiled, not yet written
  std::atomic<bool> writing_{false};        // a worker is writing documents
  std::vector<FileOutcome*> batch_;         // the writing worker's
  std::atomic<unsigned> waiting_{0};        // workers waiting for room
  std::mutex mutex_;
  std::condition_variable room_;
};

StreamOutcome compileDirectoryTo(const std::string& directory,
                                 const emitter::AssetResolver& resolver, unsigned threads,
                                 json::Sink& out, Delivery delivery) {
  StreamOutcome outcome;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  WalkedSources walked = walkAll(directory, threads);
  ArrayWriter array(out);
  DirectoryCompile compile(walked.Paths, resolver, threads, array, delivery, out);
  std::vector<FileOutcome>& files = compile.Run();

  // Findings in walk order, up to and including the first failing file.
  for (FileOutcome& file : files) {
    if (!file.Done) break;  // skipped after the sink failed
    for (Diagnostic& diagnostic : file.Diagnostics) {
      outcome.Diagnostics.push_back(std::move(diagnostic));
    }
    if (!file.Json) {
      outcome.Compiled = Fail(file.Json.error());
      return outcome;
    }
  }
  if (out.Failed()) return outcome;
  if (!walked.Failure) {
    outcome.Compiled = Fail(walked.Failure.error());
    return outcome;
  }
  if (delivery == Delivery::kWhenComplete) {
    std::vector<FileOutcome*> batch;
    for (std::size_t start = 0; start < files.size(); start += kDocumentsPerWrite) {
      batch.clear();
      for (std::size_t i = start; i < std::min(files.size(), start + kDocumentsPerWrite); ++i) {
        batch.push_back(&files[i]);
      }
      array.Add(batch);
    }
  }
  array.Finish();
  return outcome;
}

bool isDirectory(const std::string& path, support::Status& failure) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    failure = Fail(support::SystemError("stat", path, errno));
    return false;
  }
  return S_ISDIR(info.st_mode);
}

PathOutcome fromStream(StreamOutcome streamed, json::StringSink& sink) {
  PathOutcome outcome;
  outcome.Diagnostics = std::move(streamed.Diagnostics);
  if (streamed.Compiled) {
    outcome.Json = std::move(sink.Text);
  } else {
    outcome.Json = Fail(streamed.Compiled.error());
  }
  return outcome;
}

}  // namespace

StreamOutcome CompilePathTo(const std::string& path, const emitter::AssetResolver& resolver,
                            unsigned threads, json::Sink& out, Delivery delivery,
                            TreeRelease release) {
  StreamOutcome outcome;
  const bool directory = isDirectory(path, outcome.Compiled);
  if (!outcome.Compiled) return outcome;
  if (directory) return compileDirectoryTo(path, resolver, threads, out, delivery);
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  auto compiled = compileFileInto(path, resolver, outcome.Diagnostics, 0, &out, release, threads);
  if (!compiled) outcome.Compiled = Fail(compiled.error());
  return outcome;
}

PathOutcome CompileFile(const std::string& path, const emitter::AssetResolver& resolver) {
  PathOutcome outcome;
  outcome.Json = compileFileInto(path, resolver, outcome.Diagnostics, 0);
  return outcome;
}

PathOutcome CompileDirectory(const std::string& directory, const emitter::AssetResolver& resolver,
                             unsigned threads) {
  json::StringSink sink;
  return fromStream(compileDirectoryTo(directory, resolver, threads, sink, Delivery::kAsReady),
                    sink);
}

PathOutcome CompilePath(const std::string& path, const emitter::AssetResolver& resolver,
                        unsigned threads) {
  support::Status failure;
  if (isDirectory(path, failure)) return CompileDirectory(path, resolver, threads);
  if (!failure) {
    PathOutcome outcome;
    outcome.Json = Fail(failure.error());
    return outcome;
  }
  return CompileFile(path, resolver);
}

}  // namespace compilation
