#include "compilation/stream_source.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ast/ast.h"
#include "emitter/emitter.h"
#include "parser/stream.h"
#include "validator/validator.h"

namespace compilation {
namespace {

// A thread past the first holds memory of its own (its stack, allocator
// arena and node blocks, some hundreds of kilobytes), a large share of the
// peak in a source of a megabyte or two: one per this many bytes at most.
constexpr std::size_t kBytesPerThread = 256u << 10;

bool startsConcurrent(const ast::NodeList& statements) {
  if (statements.empty() || statements.front() == nullptr) return false;
  const ast::HasConcurrent* flag = ast::ConcurrentOf(*statements.front());
  return flag != nullptr && flag->GetConcurrent();
}

unsigned threadsFor(std::string_view source, unsigned threads) {
  const std::size_t most = std::max<std::size_t>(1, source.size() / kBytesPerThread);
  return static_cast<unsigned>(std::min<std::size_t>(threads, most));
}

// The gate the stream writes first, found and checked before any section
// parses; the section that reads it must hold it with the same span.
std::optional<ast::Episode> headingOf(const parser::BodyStream& stream) {
  std::optional<ast::GateBlock> gate = stream.FindGate();
  if (!gate) return std::nullopt;
  ast::Episode heading;
  heading.Gate = std::move(gate);
  if (!validator::GateValid(heading)) return std::nullopt;
  return heading;
}

// What the sections taken, in order, must show for the stream to complete:
// the gate found first, read by the one section that holds it, and no group
// spanning two sections.
class SectionOrder {
 public:
  explicit SectionOrder(const ast::Span& gate_at) : gate_at_(gate_at) {}

  bool Follows(const ast::Episode& section) {
    if (section.Gate) {
      if (section.Gate->At != gate_at_) return false;
      gate_read_ = true;
    }
    const bool first = std::exchange(first_, false);
    return first || !startsConcurrent(section.Body);
  }
  bool GateRead() const { return gate_read_; }

 private:
  ast::Span gate_at_;
  bool first_ = true;
  bool gate_read_ = false;
};

}  // namespace

bool StreamCompletes(std::string_view source, unsigned threads) {
  parser::BodyStream stream(source, threadsFor(source, threads));
  const std::optional<ast::Episode> heading = headingOf(stream);
  if (!heading) return false;
  SectionOrder order(heading->Gate->At);
  parser::SectionWork work;
  work.check = [](const ast::Episode& section, std::int64_t& units) {
    units = 0;
    return validator::BodyPartValid(section.Body);
  };
  work.prepare = [](std::size_t, ast::Episode&, std::int64_t) {};
  work.take = [&](std::size_t, ast::Episode& section) { return order.Follows(section); };
  return stream.Run(work) && order.GateRead();
}

std::optional<SourceOutcome> StreamSource(std::string_view source,
                                          const emitter::AssetResolver& resolver,
                                          std::size_t indent_levels, json::Sink& sink,
                                          unsigned threads) {
  parser::BodyStream stream(source, threadsFor(source, threads));
  std::optional<ast::Episode> found = headingOf(stream);
  if (!found) return std::nullopt;
  ast::Episode& heading = *found;
  SectionOrder order(heading.Gate->At);

  emitter::Emitter emitter(resolver);
  std::vector<emitter::Emitter::Part> parts(stream.Sections());
  // Texts written go back to be written into again, so that the sections in
  // flight take the same few buffers rather than fresh memory each.
  std::mutex guard;
  std::vector<std::string> buffers;  // under guard
  auto reuse = [&] {
    const std::lock_guard<std::mutex> lock(guard);
    if (buffers.empty()) return std::string();
    std::string buffer = std::move(buffers.back());
    buffers.pop_back();
    return buffer;
  };
  bool begun = false;
  parser::SectionWork work;
  work.check = [](const ast::Episode& section, std::int64_t& steps) {
    if (!validator::BodyPartValid(section.Body)) return false;
    steps = emitter::Emitter::CountSteps(section.Body);
    return true;
  };
  work.prepare = [&](std::size_t index, ast::Episode& section, std::int64_t first) {
    parts[index] = emitter.WritePart(section.Body, first, indent_levels, reuse());
  };
  work.take = [&](std::size_t index, ast::Episode& section) {
    if (!order.Follows(section)) return false;
    if (!begun) {
      heading.BranchKey = std::move(section.BranchKey);
      heading.Title = std::move(section.Title);
      heading.At = section.At;
      emitter.BeginStream(heading, sink, indent_levels);
      begun = true;
    }
    if (parts[index].TooDeep) return false;
    emitter.AddPart(parts[index]);
    {
      const std::lock_guard<std::mutex> lock(guard);
      buffers.push_back(std::move(parts[index].Text));
    }
    parts[index] = {};
    return true;
  };
  if (!stream.Run(work) || !order.GateRead()) return std::nullopt;
  if (!emitter.EndStream(heading)) return std::nullopt;

  SourceOutcome outcome;
  outcome.Reached = Stage::kComplete;
  outcome.Warnings = std::move(emitter.Warnings);
  return outcome;
}

}  // namespace compilation
