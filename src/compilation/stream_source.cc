#include "compilation/stream_source.h"

#include <algorithm>
#include <mutex>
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

}  // namespace

std::optional<SourceOutcome> StreamSource(std::string_view source,
                                          const emitter::AssetResolver& resolver,
                                          std::size_t indent_levels, json::Sink& sink,
                                          unsigned threads) {
  const std::size_t most = std::max<std::size_t>(1, source.size() / kBytesPerThread);
  parser::BodyStream stream(source, static_cast<unsigned>(std::min<std::size_t>(threads, most)));
  // The gate is written before the steps, so it is found and checked first;
  // the section that reads it confirms it is the episode's.
  std::optional<ast::GateBlock> gate = stream.FindGate();
  if (!gate) return std::nullopt;
  ast::Episode heading;
  heading.Gate = std::move(gate);
  if (!validator::GateValid(heading)) return std::nullopt;
  const ast::Span gate_at = heading.Gate->At;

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
  bool gate_read = false;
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
    if (section.Gate) {
      if (section.Gate->At != gate_at) return false;
      gate_read = true;
    }
    if (!begun) {
      heading.BranchKey = std::move(section.BranchKey);
      heading.Title = std::move(section.Title);
      heading.At = section.At;
      emitter.BeginStream(heading, sink, indent_levels);
      begun = true;
    } else if (startsConcurrent(section.Body)) {
      return false;  // a group would span two sections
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
  if (!stream.Run(work) || !gate_read) return std::nullopt;
  if (!emitter.EndStream(heading)) return std::nullopt;

  SourceOutcome outcome;
  outcome.Reached = Stage::kComplete;
  outcome.Warnings = std::move(emitter.Warnings);
  return outcome;
}

}  // namespace compilation
