#include "compilation/compile_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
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
#include "support/cache_line.h"
#include "support/call_threads.h"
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

// What the workers write for themselves lies on cache lines of its own.
using support::kCacheLineBytes;

// What compiling one file of a directory gave; neighbouring files are
// compiled by different workers at the same time.
struct alignas(kCacheLineBytes) FileOutcome {
  std::vector<Diagnostic> Diagnostics;
  support::Status Compiled;
  // The document, laid out as an element of the array, held in a
  // DocumentArena.
  std::string_view Document;
  // Set (with release ordering) once the fields above are final.
  std::atomic<bool> Done{false};
};

// A worker's arena, on lines of its own: the worker writes it for every
// piece of every document.
struct alignas(kCacheLineBytes) WorkerArena {
  DocumentArena Arena;
};

// A part of the walk of a directory, in walk order: the source files of a
// run of them at the top, or a subdirectory there that one worker walks
// while the others compile. The outcomes of its files lie with it.
struct Segment {
  std::string Subdirectory;        // empty for files at the top
  std::vector<std::string> Paths;  // in walk order, once walked
  std::vector<FileOutcome> Files;  // one per path, once walked
  support::Status Failure;         // of the subdirectory's walk
  bool Walked = false;             // under the compile's lock
};

// Files ready to compile, per thread, below which a worker walks the next
// subdirectory rather than compile: enough that the others never run out
// while it walks one (a thousand entries take about a millisecond).
constexpr std::size_t kFilesAheadOfWalkPerThread = 64;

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

// Walks and compiles a directory on the given number of threads. The files
// at the top are known from the start; each subdirectory there is walked by
// one worker, in walk order, while the others compile the files already
// walked, so the compile need not wait for the whole walk. Files are
// numbered in walk order across the walked segments (a failed walk ends the
// numbering where it failed, as it ends the walk). Each worker claims the
// next file by number and fills that file's own slot, so nothing depends on
// the thread count; files after one that failed are skipped, since only
// findings up to the first failure are kept. Each worker holds its
// documents in an arena of its own. With kAsReady the worker that completes
// the next document to write writes it, and every one after it that is
// ready, while the others go on compiling; a worker waits only when it is
// too far ahead of the writing or has nothing to do until a walk ends.
class DirectoryCompile {
 public:
  DirectoryCompile(DirectorySteps top, const emitter::AssetResolver& resolver, unsigned threads,
                   ArrayWriter& array, Delivery delivery, json::Sink& out, TreeRelease release)
      : resolver_(resolver),
        array_(array),
        delivery_(delivery),
        release_(release),
        out_(out),
        top_failure_(std::move(top.Failure)) {
    // A run of files at the top makes one segment, walked already.
    std::size_t files = 0;
    for (WalkStep& step : top.Steps) {
      if (step.Subdirectory) {
        segments_.emplace_back().Subdirectory = std::move(step.Path);
        walks_.push_back(segments_.size() - 1);
        continue;
      }
      if (segments_.empty() || !segments_.back().Walked) {
        segments_.emplace_back().Walked = true;
      }
      segments_.back().Paths.push_back(std::move(step.Path));
      ++files;
    }
    for (Segment& segment : segments_) {
      if (segment.Walked) segment.Files = std::vector<FileOutcome>(segment.Paths.size());
    }
    bases_.assign(segments_.size() + 1, 0);
    advanceWalked();
    threads_ = std::max(1u, walks_.empty() ? std::min<unsigned>(threads, files) : threads);
    arenas_.reserve(threads_);
    for (unsigned t = 0; t < threads_; ++t) {
      if (delivery == Delivery::kAsReady) {
        arenas_.push_back({DocumentArena(written_)});
      } else {
        arenas_.push_back({DocumentArena()});
      }
    }
  }

  ~DirectoryCompile() {
    if (release_ != TreeRelease::kKeptToExit) return;
    for (WorkerArena& worker : arenas_) worker.Arena.KeepUntilExit();
  }
  DirectoryCompile(const DirectoryCompile&) = delete;
  DirectoryCompile& operator=(const DirectoryCompile&) = delete;

  // Walks and compiles them all.
  void Run() {
    if (segments_.empty()) return;
    // Threads of the call's own, each with a descriptor table of its own for
    // the files it opens; none waits for another to begin.
    support::RunOnCallThreads(threads_, [this](std::size_t worker) { work(worker); });
  }

  // The files walked, in walk order, and the outcome of the walk.
  std::size_t Files() const { return bases_[walked_.load(std::memory_order_acquire)]; }
  FileOutcome& File(std::size_t index) {
    Segment& segment = segmentOf(index);
    return segment.Files[index - bases_[&segment - segments_.data()]];
  }
  const support::Status& WalkFailure() const { return walk_failure_; }

 private:
  void work(std::size_t worker) {
    DocumentArena& arena = arenas_[worker].Arena;
    while (!out_failed_.load(std::memory_order_relaxed)) {
      const std::size_t available = Files();
      std::size_t index = next_.load(std::memory_order_relaxed);
      if (index + kFilesAheadOfWalkPerThread * threads_ > available && walkNext()) continue;
      if (index < available) {
        if (!next_.compare_exchange_weak(index, index + 1, std::memory_order_relaxed)) continue;
        if (!waitForRoom(index)) return;
        compile(index, arena);
      } else if (!walkNext() && !waitForFiles(index)) {
        return;
      }
    }
  }

  // The segment that holds the file numbered index, among those walked:
  // the last that starts at or before it.
  Segment& segmentOf(std::size_t index) {
    const std::size_t walked = walked_.load(std::memory_order_acquire);
    const auto after = std::upper_bound(bases_.begin(), bases_.begin() + walked + 1, index);
    return segments_[static_cast<std::size_t>(after - bases_.begin()) - 1];
  }

  // Walks the next subdirectory not yet taken, if any.
  bool walkNext() {
    if (next_walk_.load(std::memory_order_relaxed) >= walks_.size()) return false;
    const std::size_t taken = next_walk_.fetch_add(1, std::memory_order_relaxed);
    if (taken >= walks_.size()) return false;
    Segment& segment = segments_[walks_[taken]];
    segment.Failure = WalkSources(segment.Subdirectory, [&](std::string&& path) {
      segment.Paths.push_back(std::move(path));
      return support::Status{};
    });
    segment.Files = std::vector<FileOutcome>(segment.Paths.size());
    {
      const std::lock_guard lock(mutex_);
      segment.Walked = true;
      advanceWalked();
    }
    room_.notify_all();
    return true;
  }

  // Extends the walked files over the segments walked since, in order, and
  // ends the walk after the last segment or one whose walk failed. Called
  // under the lock (or before the workers start).
  void advanceWalked() {
    std::size_t walked = walked_.load(std::memory_order_relaxed);
    if (walk_ended_.load(std::memory_order_relaxed)) return;
    bool ended = false;
    while (!ended && walked < segments_.size() && segments_[walked].Walked) {
      const Segment& segment = segments_[walked];
      bases_[walked + 1] = bases_[walked] + segment.Files.size();
      if (!segment.Failure) {
        walk_failure_ = segment.Failure;
        ended = true;
      }
      ++walked;
    }
    if (walked == segments_.size() && !ended) {
      walk_failure_ = top_failure_;
      ended = true;
    }
    walked_.store(walked, std::memory_order_seq_cst);
    if (ended) walk_ended_.store(true, std::memory_order_seq_cst);
  }

  // Waits until there is a file numbered index to compile or a
  // subdirectory to walk; false once the walk has ended without one.
  bool waitForFiles(std::size_t index) {
    std::unique_lock lock(mutex_);
    waiting_.fetch_add(1, std::memory_order_seq_cst);
    room_.wait(lock, [&] {
      return walk_ended_.load(std::memory_order_relaxed) || index < Files() ||
             next_walk_.load(std::memory_order_relaxed) < walks_.size() ||
             out_failed_.load(std::memory_order_relaxed);
    });
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    return index < Files() || next_walk_.load(std::memory_order_relaxed) < walks_.size();
  }

  void compile(std::size_t index, DocumentArena& arena) {
    Segment& segment = segmentOf(index);
    const std::size_t at = index - bases_[&segment - segments_.data()];
    FileOutcome& outcome = segment.Files[at];
    const std::string& path = segment.Paths[at];
    if (auto compiled = compileFileInto(path, resolver_, outcome.Diagnostics, 1, &arena);
        !compiled) {
      outcome.Compiled = Fail(compiled.error());
    }
    if (outcome.Compiled) {
      outcome.Document = arena.End(index);
      if (delivery_ == Delivery::kAsReady) {
        held_bytes_.fetch_add(outcome.Document.size(), std::memory_order_relaxed);
      }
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

  // Wakes the workers waiting, if any: taking the lock first means none is
  // between its last look and its wait.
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
        const std::size_t files = Files();
        for (std::size_t next = written; next < files && batch_.size() < kDocumentsPerWrite;
             ++next) {
          FileOutcome& file = File(next);
          if (!file.Done.load(std::memory_order_acquire) || !file.Compiled) break;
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
      if (written >= Files()) break;
      const FileOutcome& next = File(written);
      if (!next.Done.load(std::memory_order_seq_cst) || !next.Compiled) break;
    }
    // A failed sink ends the compile: wake those waiting.
    if (out_failed_.load(std::memory_order_relaxed)) wakeWaiting();
  }

  const emitter::AssetResolver& resolver_;
  unsigned threads_ = 1;
  ArrayWriter& array_;
  const Delivery delivery_;
  const TreeRelease release_;  // also of the documents held, with kKeptToExit
  json::Sink& out_;
  std::vector<Segment> segments_;      // the steps at the top, in walk order
  std::vector<std::size_t> walks_;     // the subdirectories among them, in order
  std::vector<std::size_t> bases_;     // the number of the first file of each segment
  const support::Status top_failure_;  // of listing the top
  support::Status walk_failure_;       // set under the lock once the walk has ended
  std::vector<WorkerArena> arenas_;    // one per worker
  // Read by every worker for every file, written seldom.
  std::atomic<std::size_t> next_walk_{0};
  // Segments walked, all in walk order; bases_ is final up to this one.
  std::atomic<std::size_t> walked_{0};
  std::atomic<bool> walk_ended_{false};
  std::atomic<std::size_t> first_failure_{SIZE_MAX};
  std::atomic<bool> out_failed_{false};
  // Written for every file, each on a line of its own.
  alignas(kCacheLineBytes) std::atomic<std::size_t> next_{0};
  // Documents written, all in walk order; their bytes may be reused.
  alignas(kCacheLineBytes) std::atomic<std::size_t> written_{0};
  // Of documents compiled, not yet written (kAsReady only).
  alignas(kCacheLineBytes) std::atomic<std::size_t> held_bytes_{0};
  alignas(kCacheLineBytes) std::atomic<bool> writing_{false};  // a worker is writing documents
  std::vector<FileOutcome*> batch_;                            // the writing worker's
  std::atomic<unsigned> waiting_{0};                           // workers waiting
  std::mutex mutex_;
  std::condition_variable room_;
};

StreamOutcome compileDirectoryTo(const std::string& directory,
                                 const emitter::AssetResolver& resolver, unsigned threads,
                                 json::Sink& out, Delivery delivery, TreeRelease release) {
  StreamOutcome outcome;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  ArrayWriter array(out);
  DirectoryCompile compile(ListWalkSteps(directory), resolver, threads, array, delivery, out,
                           release);
  compile.Run();

  // Findings in walk order, up to and including the first failing file.
  const std::size_t files = compile.Files();
  for (std::size_t i = 0; i < files; ++i) {
    FileOutcome& file = compile.File(i);
    if (!file.Done) break;  // skipped after the sink failed
    for (Diagnostic& diagnostic : file.Diagnostics) {
      outcome.Diagnostics.push_back(std::move(diagnostic));
    }
    if (!file.Compiled) {
      outcome.Compiled = file.Compiled;
      return outcome;
    }
  }
  if (out.Failed()) return outcome;
  if (!compile.WalkFailure()) {
    outcome.Compiled = Fail(compile.WalkFailure().error());
    return outcome;
  }
  if (delivery == Delivery::kWhenComplete) {
    std::vector<FileOutcome*> batch;
    for (std::size_t start = 0; start < files; start += kDocumentsPerWrite) {
      batch.clear();
      for (std::size_t i = start; i < std::min(files, start + kDocumentsPerWrite); ++i) {
        batch.push_back(&compile.File(i));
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
  if (directory) return compileDirectoryTo(path, resolver, threads, out, delivery, release);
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
  return fromStream(compileDirectoryTo(directory, resolver, threads, sink, Delivery::kAsReady,
                                       TreeRelease::kFreed),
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
