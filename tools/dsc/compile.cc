// dsc compile <file.ds|file.ds.md|dir/> [--assets mapping.json] [-o output.json] [-j N]
#include <fcntl.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "commands.h"
#include "compilation/compile_path.h"
#include "emitter/asset_resolver.h"
#include "flags.h"
#include "json/writer.h"
#include "print_diagnostics.h"
#include "resolver/resolver.h"
#include "support/atomic_file.h"
#include "support/decimal.h"
#include "support/quote.h"
#include "support/release_by_kernel.h"
#include "support/result.h"
#include "support/same_file.h"
#include "support/strings.h"
#include "support/write_all.h"

namespace dsc {
namespace {

const emitter::NoopResolver noopResolver;

// The command compiles once and exits: a single file's tree is left to the
// end of the process rather than freed node by node.
constexpr compilation::TreeRelease kRelease = compilation::TreeRelease::kKeptToExit;

// More threads than this gain nothing on any machine the compile runs on,
// and a typo such as "-j 80000" must not start that many.
constexpr std::int64_t kMaxJobs = 1024;

// The threads of "-j N": 0 (one per core) without the flag.
support::Result<unsigned> parseJobs(const std::string& text) {
  if (text.empty()) return 0u;
  auto value =
      support::ParseSignedDecimal(text, support::Sign::kOptional, support::Overflow::kClamp);
  if (!value || *value < 1 || *value > kMaxJobs || text.front() == '+') {
    return support::Fail(support::Cat("flag -j must be a whole number from 1 to ", kMaxJobs,
                                      ", not ", support::Quote(text)));
  }
  return static_cast<unsigned>(*value);
}

// Standard output written straight to its descriptor, many pieces to a
// system call; the stream, flushed before, is left bad by a failed write,
// so that the program's entry point reports it as for any other output.
class DescriptorSink final : public json::Sink {
 public:
  DescriptorSink(std::ostream& out, int descriptor) : out_(out), descriptor_(descriptor) {
    out_.flush();
  }
  void Take(std::string& text) override {
    const std::string_view piece = text;
    write(std::span(&piece, 1));
    text.clear();
  }
  void Gather(std::span<const std::string_view> pieces) override { write(pieces); }
  bool Failed() const override { return !out_.good(); }

 private:
  void write(std::span<const std::string_view> pieces) {
    if (!out_.good()) return;
    if (!support::WriteAll(descriptor_, pieces, "standard output")) out_.setstate(std::ios::badbit);
  }

  std::ostream& out_;
  int descriptor_;
};

// Has the system start writing a temporary output file's pages to storage,
// a megabyte at a time as they are written, on a thread of its own.
// The rename that puts the file in place over an older one first has ext4
// write back every page still dirty (about 30 ms for a 50 MB output); done
// here while the compile goes on, the rename finds little left. Only a
// hint: where the system declines, nothing changes.
class WriteBehind {
 public:
  explicit WriteBehind(int descriptor) : descriptor_(descriptor) {}
  ~WriteBehind() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> lock(guard_);
      stopping_ = true;
    }
    wake_.notify_one();
  }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The file now holds this many bytes.
  void Written(std::uint64_t bytes) {
    if (bytes < requested_ + kStepBytes) return;
    requested_ = bytes / kPageBytes * kPageBytes;  // whole pages, none written to again
    if (!thread_.joinable()) {
      try {
        thread_ = std::jthread([this] { run(); });
      } catch (const std::system_error&) {
        return;  // no thread: the rename does it all, as without this hint
      }
    }
    {
      const std::lock_guard<std::mutex> lock(guard_);
      wanted_ = requested_;
    }
    wake_.notify_one();
  }

 private:
  static constexpr std::uint64_t kStepBytes = 1u << 20;
  static constexpr std::uint64_t kPageBytes = 4096;

  void run() {
    std::uint64_t started = 0;
    std::unique_lock<std::mutex> lock(guard_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || wanted_ > started; });
      if (stopping_) return;
      const std::uint64_t end = wanted_;
      lock.unlock();
      (void)::sync_file_range(descriptor_, static_cast<off64_t>(started),
                              static_cast<off64_t>(end - started), SYNC_FILE_RANGE_WRITE);
      started = end;
      lock.lock();
    }
  }

  const int descriptor_;
  std::uint64_t requested_ = 0;  // of the calling thread
  std::mutex guard_;
  std::condition_variable wake_;
  std::uint64_t wanted_ = 0;  // under guard_
  bool stopping_ = false;     // under guard_
  std::jthread thread_;       // last: joined before the members it reads go
};

// The new contents of the output file; the first failed write is kept and
// ends the writing. Text is written up to a multiple of kAlignedBytes of the
// file where it can be, the rest held for the next write: writes that end
// there take about a fifth less of the system's time than the same bytes
// cut anywhere (measured on ext4, 4.9 and 48.7 MB in 256 KiB pieces).
class ContentsSink final : public json::Sink {
 public:
  explicit ContentsSink(support::ReplacementContents& contents) : contents_(contents) {
    if (contents.Provisional()) behind_.emplace(contents.Descriptor());
  }
  void Take(std::string& text) override {
    if (!written_) {
      text.clear();
      return;
    }
    const std::string_view held = std::string_view(held_).substr(held_from_);
    const std::uint64_t reached = bytes_ + held.size() + text.size();
    const std::uint64_t cut = reached / kAlignedBytes * kAlignedBytes;
    if (cut <= bytes_ + held.size()) {
      // No multiple reached: the text waits with the rest (a small piece).
      held_.erase(0, held_from_);
      held_from_ = 0;
      held_.append(text);
      text.clear();
      return;
    }
    const auto now = static_cast<std::size_t>(cut - bytes_ - held.size());
    const std::string_view pieces[] = {held, std::string_view(text).substr(0, now)};
    write(pieces);
    // The rest of the text is held in its own buffer; the caller writes on
    // into the one held before.
    std::swap(held_, text);
    held_from_ = now;
    text.clear();
  }
  void Gather(std::span<const std::string_view> pieces) override {
    if (!written_) return;
    writeHeld();
    if (written_) write(pieces);
  }
  bool Failed() const override { return !written_; }
  bool Restartable() const override { return contents_.Provisional(); }
  void Restart() override {
    if (!written_) return;
    behind_.reset();  // its offsets would lie past the new end
    held_.clear();
    held_from_ = 0;
    written_ = contents_.Restart();
    bytes_ = 0;
    if (written_) behind_.emplace(contents_.Descriptor());
  }
  // Writes what is held; the contents are complete once this succeeds.
  const support::Status& Finish() {
    if (written_) writeHeld();
    return written_;
  }

 private:
  static constexpr std::uint64_t kAlignedBytes = 256u << 10;

  void writeHeld() {
    const std::string_view held = std::string_view(held_).substr(held_from_);
    if (!held.empty()) write(std::span(&held, 1));
    held_.clear();
    held_from_ = 0;
  }
  void write(std::span<const std::string_view> pieces) {
    written_ = contents_.Write(pieces);
    std::size_t bytes = 0;
    for (const std::string_view piece : pieces) bytes += piece.size();
    bytes_ += bytes;
    if (behind_ && written_) behind_->Written(bytes_);
  }

  support::ReplacementContents& contents_;
  support::Status written_;
  std::uint64_t bytes_ = 0;  // written to the file
  std::string held_;         // text not yet written, from held_from_
  std::size_t held_from_ = 0;
  std::optional<WriteBehind> behind_;
};

// Takes nothing: a compile run only for its findings.
class DiscardingSink final : public json::Sink {
 public:
  void Take(std::string& text) override { text.clear(); }
  void Gather(std::span<const std::string_view>) override {}
};

}  // namespace

int RunCompile(Arguments arguments, Streams streams) {
  const CommandOptions options = ParseFlags(arguments);
  if (options.Target.empty()) {
    streams.err << "error: compile requires a file or directory argument\n";
    return 1;
  }

  auto jobs = parseJobs(options.Jobs);
  if (!jobs) {
    streams.err << "error: " << jobs.error().message() << '\n';
    return 1;
  }

  // A typo must not replace an input with the output.
  for (const std::string& input : {options.Target, options.AssetsPath}) {
    if (!options.OutputPath.empty() && !input.empty() &&
        support::NamesSameFile(options.OutputPath, input)) {
      streams.err << "error: output " << options.OutputPath << " is the same file as input "
                  << input << '\n';
      return 1;
    }
  }

  // The mapping is loaded before the target is looked at.
  std::optional<resolver::Resolver> mapping;
  if (!options.AssetsPath.empty()) {
    auto loaded = resolver::LoadMapping(options.AssetsPath);
    if (!loaded) {
      streams.err << "error: " << loaded.error().message() << '\n';
      return 1;
    }
    mapping = *std::move(loaded);
  }
  const emitter::AssetResolver& resolver =
      mapping ? static_cast<const emitter::AssetResolver&>(*mapping) : noopResolver;

  if (options.OutputPath.empty()) {
    // A directory's documents are held until every file has compiled, so
    // that a failing file leaves standard output untouched.
    DescriptorSink out(streams.out, streams.out_descriptor);
    const compilation::StreamOutcome compiled = compilation::CompilePathTo(
        options.Target, resolver, *jobs, out, compilation::Delivery::kWhenComplete, kRelease);
    PrintDiagnostics(compiled.Diagnostics, streams.err);
    if (!compiled.Compiled) {
      streams.err << "error: " << compiled.Compiled.error().message() << '\n';
      return 1;
    }
    streams.out << '\n';
    return 0;
  }

  // Through a temporary file and a rename: the reader of the output never
  // sees a partial document, and a failed write leaves the old one. A new
  // file gets rw-r--r--, an existing one keeps its bits. The text is written
  // as it is produced; a temporary file takes a directory's documents as
  // they are ready, since it is removed if a later file fails, while a pipe
  // or a device named by -o gets them only once all have compiled. The
  // kernel releases the output replaced on a worker of its own, so that
  // the command does not wait where that release waits for the device.
  std::optional<compilation::StreamOutcome> compiled;
  const support::Status written = support::ReplaceFileAtomically(
      options.OutputPath,
      [&](support::ReplacementContents& contents) -> support::Status {
        ContentsSink out(contents);
        compiled = compilation::CompilePathTo(options.Target, resolver, *jobs, out,
                                              contents.Provisional()
                                                  ? compilation::Delivery::kAsReady
                                                  : compilation::Delivery::kWhenComplete,
                                              kRelease);
        if (!compiled->Compiled) return compiled->Compiled;
        return out.Finish();
      },
      support::kGeneratedFileOptions, support::ReleaseByKernelSteps());
  // An output that cannot be opened still lets the compile's own errors
  // come first, as they would with nothing to write.
  if (!compiled) {
    DiscardingSink nowhere;
    compiled = compilation::CompilePathTo(options.Target, resolver, *jobs, nowhere,
                                          compilation::Delivery::kWhenComplete, kRelease);
  }
  PrintDiagnostics(compiled->Diagnostics, streams.err);
  if (!compiled->Compiled) {
    streams.err << "error: " << compiled->Compiled.error().message() << '\n';
    return 1;
  }
  if (!written) {
    streams.err << "error writing output: " << written.error().message() << '\n';
    return 1;
  }
  streams.err << "wrote " << options.OutputPath << '\n';
  return 0;
}

}  // namespace dsc
