#include "emitter/emitter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "emitter/episode_key.h"
#include "json/reader.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/thread_team.h"
#include "support/unicode.h"

namespace emitter {

namespace {

using episode::StepType;
using episode::StepTypeName;
using support::Cat;
using support::Quote;

// The deepest nesting of arrays and objects the emitter writes: one less
// than the JSON reader accepts, for the array of a story's episodes. A parsed
// episode never comes near it (the nesting budget is made so); it guards
// trees built by other means, whose JSON could not be read back, and bounds
// the emitter's recursion on them.
constexpr std::size_t kMaxNesting = json::kMaxDepth - 1;

constexpr std::string_view kContractVersion = "4.0.0";

// Room reserved per top-level node before writing, so the text rarely has to
// be moved while it grows. A step takes 100 to 250 bytes and a top-level
// node carries one to three steps with its nested ones; capacity that is
// never written stays untouched address space, not memory in use. Counting
// the nested steps exactly would cost a walk over the whole tree.
constexpr std::size_t kReservedBytesPerNode = 768;
// Beyond this the text grows by doubling as usual; a larger up-front
// reservation could fail outright where the address space is limited.
constexpr std::size_t kMaxReservedBytes = 256u << 20;

constexpr std::string_view kNil = "<nil>";

// The depth of the steps array: inside the episode's object.
constexpr std::size_t kStepsDepth = 2;

// The "type" of each step type, indexed by its enumerator.
constexpr json::Name kStepTypeNames[] = {
#define DUSK_EMITTER_STEP_TYPE_NAME(enumerator, name, tag) json::Name(name),
    DUSK_EPISODE_STEP_TYPES(DUSK_EMITTER_STEP_TYPE_NAME)
#undef DUSK_EMITTER_STEP_TYPE_NAME
};

// How many nodes ahead of the one being written emitNodes prefetches.
constexpr std::size_t kPrefetchDistance = 4;

// Episodes with fewer top-level statements than this are written on one
// thread: starting the others costs more than they would save.
constexpr std::size_t kMinNodesOnThreads = 4096;
// Top-level statements per range written on threads: about 140 kB of text.
// Handing a range between threads costs tens of microseconds (wake-ups), so
// much smaller ranges spend more on that than on writing (BM_EmitToSink/threads:8
// runs 7 times slower at 64), and larger ones hold more text at once.
constexpr std::size_t kNodesPerRange = 512;
// Room for a range's text, which is about 280 bytes per statement on the
// bench's sources, so that it is seldom moved while it grows: a range that
// outgrows its room holds both the old and the doubled buffer's pages.
constexpr std::size_t kReservedBytesPerRange = kNodesPerRange * 320;
// Ranges each thread may write ahead of the one being handed on, which
// bounds the text held at once.
constexpr std::size_t kRangesAheadPerThread = 2;
// Yet the ranges written ahead are at most this share of all (though never
// fewer than one per thread): in a smaller episode, whose tree is nearly
// all the memory there is, the text held at once would otherwise be a
// large part of the peak, for no gain in pace there.
constexpr std::size_t kShareOfRangesAhead = 8;
// Handing the text on, which one thread does, limits the pace well before
// this many threads write it; more would only hold more text at once.
constexpr std::size_t kMaxThreads = 8;

// Character names of dialogue and text messages in lower case. Names are
// nearly always short and ASCII, which is lowered into a buffer of its own
// with no decoding and no allocation.
class LowerName {
 public:
  explicit LowerName(std::string_view name) {
    if (name.size() <= sizeof short_ && lowerAscii(name, short_)) {
      text_ = std::string_view(short_, name.size());
      return;
    }
    long_ = std::string(name);
    text_ = long_;
    if (!lowerAscii(name, long_.data())) {
      long_ = support::ToLower(name);
      text_ = long_;
    }
  }
  LowerName(const LowerName&) = delete;
  LowerName& operator=(const LowerName&) = delete;

  std::string_view text() const { return text_; }

 private:
  // Writes name with A-Z lowered to to (as many bytes), and returns whether
  // name is all ASCII (else what it wrote is of no use).
  static bool lowerAscii(std::string_view name, char* to) {
    unsigned char bits = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      bits |= static_cast<unsigned char>(c);
      to[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return bits < 0x80;
  }

  char short_[32];  // longer than nearly every name
  std::string long_;
  std::string_view text_;
};

// Whether text is the word: its size first, then its bytes, which the
// compiler compares inline for a literal word.
template <std::size_t N>
bool is(std::string_view text, const char (&word)[N]) {
  return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

bool isConcurrent(const ast::Node& node) {
  const ast::HasConcurrent* flag = ast::ConcurrentOf(node);
  return flag != nullptr && flag->GetConcurrent();
}

// The group that starts with the step at start: it and the concurrently
// marked steps right after it (null nodes among them are passed over).
struct ConcurrentGroup {
  std::size_t end = 0;      // one past its last node
  std::size_t members = 0;  // its steps, null nodes left out
};

ConcurrentGroup concurrentGroup(const ast::NodeList& nodes, std::size_t start) {
  ConcurrentGroup group{start + 1, 1};
  for (std::size_t next = start + 1; next < nodes.size(); ++next) {
    if (nodes[next] == nullptr) continue;
    if (!isConcurrent(*nodes[next])) break;
    ++group.members;
    group.end = next + 1;
  }
  return group;
}

// True when an else branch is an else-if: exactly one if statement.
bool isElseIf(const ast::NodeList& branch) {
  return branch.size() == 1 && branch[0] != nullptr && branch[0]->kind == ast::NodeKind::kIf;
}

std::int64_t countSteps(const ast::NodeList& nodes, std::size_t depth);

// Steps nested inside a node, in the numbering of emitNodes.
std::int64_t countChildren(const ast::Node& node, std::size_t depth) {
  switch (node.kind) {
    case ast::NodeKind::kIf: {
      const ast::IfNode* current = &ast::As<ast::IfNode>(node);
      std::int64_t total = 0;
      // Walk an else-if chain as a loop; each link holds two branches.
      while (true) {
        total += countSteps(current->Then, depth);
        if (!isElseIf(current->Else)) return total + countSteps(current->Else, depth);
        current = &ast::As<ast::IfNode>(*current->Else[0]);
      }
    }
    case ast::NodeKind::kPhoneShow:
      return countSteps(ast::As<ast::PhoneShowNode>(node).Body, depth);
    case ast::NodeKind::kChoice: {
      std::int64_t total = 0;
      for (const ast::OptionNode& option : ast::As<ast::ChoiceNode>(node).Options) {
        total += countSteps(option.Body, depth);
      }
      return total;
    }
    default:
      return 0;
  }
}

// Number of step objects the nodes [begin, end) of a list yield. Past the
// nesting limit the count no longer matters: emitting that list fails anyway.
std::int64_t countSteps(const ast::NodeList& nodes, std::size_t depth, std::size_t begin,
                        std::size_t end) {
  if (depth > kMaxNesting) return 0;
  std::int64_t total = 0;
  for (std::size_t index = begin; index < end; ++index) {
    if (nodes[index] != nullptr) total += 1 + countChildren(*nodes[index], depth + 1);
  }
  return total;
}

std::int64_t countSteps(const ast::NodeList& nodes, std::size_t depth) {
  return countSteps(nodes, depth, 0, nodes.size());
}

}  // namespace

support::Result<std::string> Emitter::Emit(ast::Episode& episode, std::size_t indent_levels) {
  writer_ = json::Writer();
  writer_.IndentLevels(indent_levels);
  writer_.Reserve(std::min(kMaxReservedBytes, 4096 + kReservedBytesPerNode * episode.Body.size()));
  emitEpisode(episode);
  if (too_deep_) {
    writer_ = json::Writer();
    return support::Fail(tooDeep());
  }
  return writer_.Take();
}

void Emitter::streamTo(json::Sink& sink, std::size_t indent_levels) {
  writer_ = json::Writer();
  writer_.IndentLevels(indent_levels);
  writer_.StreamTo(sink);
  out_ = &sink;
  indent_levels_ = indent_levels;
}

support::Status Emitter::Emit(ast::Episode& episode, json::Sink& sink, std::size_t indent_levels) {
  streamTo(sink, indent_levels);
  emitEpisode(episode);
  return endStream();
}

support::Status Emitter::endStream() {
  writer_.Flush();
  out_ = nullptr;
  writer_ = json::Writer();
  if (too_deep_) return support::Fail(tooDeep());
  return {};
}

support::Error Emitter::tooDeep() const {
  return support::Error(
      Cat("episode nests deeper than ", kMaxNesting, " levels of JSON; simplify its structure"));
}

void Emitter::emitEpisode(ast::Episode& episode) {
  emitHead(episode);
  if (out_ != nullptr && threads_ > 1 && episode.Body.size() >= kMinNodesOnThreads) {
    emitStepsOnThreads(episode.Body);
  } else {
    emitNodes(episode.Body);
  }
  emitTail(episode);
}

void Emitter::emitHead(ast::Episode& episode) {
  seq_ = 0;
  depth_ = 0;
  too_deep_ = false;
  sink_ = &Warnings;
  gate_warnings_.clear();

  if (episode.Gate && episode.Gate->Routes.size() == 1) {
    const ast::GateRoute& route = episode.Gate->Routes[0];
    if (route.Condition == nullptr && route.Leaf != nullptr &&
        route.Leaf->kind == ast::GateLeafKind::kEnd) {
      episode.Ending = ast::EndingNode{static_cast<const ast::EndLeaf&>(*route.Leaf).Type};
      episode.Gate.reset();
    }
  }

  open(Container::kObject);
  writeString("branch_key", extractBranchKey(episode.BranchKey));
  writeString("ds_contract_version", kContractVersion);
  writer_.Key("ending");
  if (episode.Ending) {
    open(Container::kObject);
    writeString("type", episode.Ending->Type);
    close(Container::kObject);
  } else {
    writer_.Null();
  }
  writeString("episode_id", episode.BranchKey);

  // The gate is written before the steps, but its warnings follow theirs.
  writer_.Key("gate");
  if (episode.Gate && !episode.Gate->Routes.empty()) {
    sink_ = &gate_warnings_;
    emitGateRoute(episode.Gate->Routes, 0);
    sink_ = &Warnings;
  } else {
    writer_.Null();
  }
  writer_.IntMember("seq", extractSeq(episode.BranchKey));
  writer_.Key("steps");
}

void Emitter::emitTail(const ast::Episode& episode) {
  writeString("title", episode.Title);
  close(Container::kObject);
  for (Warning& warning : gate_warnings_) Warnings.push_back(std::move(warning));
  gate_warnings_.clear();
}

void Emitter::BeginStream(ast::Episode& heading, json::Sink& sink, std::size_t indent_levels) {
  streamTo(sink, indent_levels);
  emitHead(heading);
  streamed_members_ = false;
  open(Container::kArray);
}

std::int64_t Emitter::CountSteps(const ast::NodeList& statements) {
  return countSteps(statements, kStepsDepth);
}

Emitter::Part Emitter::WritePart(const ast::NodeList& statements, std::int64_t first,
                                 std::size_t indent_levels, std::string buffer) const {
  return writeApart(statements, 0, statements.size(),
                    Place{kStepsDepth, first > 0, first, indent_levels}, std::move(buffer));
}

Emitter::Part Emitter::writeApart(const ast::NodeList& nodes, std::size_t begin, std::size_t end,
                                  const Place& place, std::string buffer) const {
  Emitter part(resolver_);
  part.writer_.WriteInto(std::move(buffer));
  part.writer_.IndentLevels(place.indent_levels);
  part.writer_.ContinueInside(place.depth, place.has_members);
  part.depth_ = place.depth;
  part.seq_ = place.first;
  part.emitGroups(nodes, begin, end);
  return Part{part.writer_.Take(), std::move(part.Warnings), part.too_deep_};
}

void Emitter::AddPart(Part& part) {
  if (part.TooDeep) too_deep_ = true;
  if (too_deep_) return;
  for (Warning& warning : part.Warnings) Warnings.push_back(std::move(warning));
  if (part.Text.empty()) return;
  streamed_members_ = true;
  writer_.AppendWritten(part.Text);
  part.Text.clear();
}

support::Status Emitter::EndStream(const ast::Episode& heading) {
  if (!too_deep_) {
    writer_.ContinueInside(depth_, streamed_members_);
    close(Container::kArray);
  }
  emitTail(heading);
  return endStream();
}

bool Emitter::open(Container container) {
  if (too_deep_) return false;
  if (depth_ >= kMaxNesting) {
    too_deep_ = true;
    return false;
  }
  ++depth_;
  if (container == Container::kObject) {
    writer_.BeginObject();
  } else {
    writer_.BeginArray();
  }
  return true;
}

void Emitter::close(Container container) {
  --depth_;
  if (container == Container::kObject) {
    writer_.EndObject();
  } else {
    writer_.EndArray();
  }
}

void Emitter::warn(std::string message) { sink_->push_back(Warning{std::move(message)}); }

void Emitter::writeString(json::Name key, std::string_view value) {
  writer_.StringMember(key, value);
}

void Emitter::writeType(json::Name type) { writer_.LiteralMember("type", type); }

void Emitter::writeType(StepType type) {
  writeType(kStepTypeNames[static_cast<std::size_t>(type)]);
}

void Emitter::writeId(std::int64_t number, episode::StepType type) {
  writer_.IdMember("id", number, episode::StepIdTag(type));
}

// Step lists: a step plus the concurrently marked steps right after it form
// one group, written as a nested array when it has two or more members.
void Emitter::emitNodes(const ast::NodeList& nodes) {
  if (!open(Container::kArray)) return;
  emitGroups(nodes, 0, nodes.size());
  if (too_deep_) return;
  close(Container::kArray);
}

// The groups that start at begin and end by end.
void Emitter::emitGroups(const ast::NodeList& nodes, std::size_t begin, std::size_t end) {
  std::size_t index = begin;
  while (index < end) {
    if (nodes[index] == nullptr) {
      warn(Cat("unknown node type: ", kNil));
      ++index;
      continue;
    }
    const ConcurrentGroup group = concurrentGroup(nodes, index);
    const bool grouped = group.members >= 2;
    if (grouped && !open(Container::kArray)) return;
    for (; index < group.end; ++index) {
      emitListed(nodes, index);
      if (too_deep_) return;
    }
    if (grouped) close(Container::kArray);
  }
}

namespace {

// A range of the episode's top-level statements, written by some thread.
struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::int64_t steps = 0;             // step objects it yields
  std::int64_t first_number = 0;      // the number of its first step, less one
  std::atomic<bool> numbered{false};  // first_number is known
  std::string text;
  std::vector<Warning> warnings;
  bool too_deep = false;
  bool done = false;
  std::exception_ptr thrown;
};

}  // namespace

void Emitter::emitStepsOnThreads(const ast::NodeList& nodes) {
  if (!open(Container::kArray)) return;
  // Each range begins with a group: a node not marked concurrent.
  std::vector<std::size_t> starts;
  for (std::size_t index = 0; index < nodes.size();) {
    starts.push_back(index);
    index = std::min(nodes.size(), index + kNodesPerRange);
    while (index < nodes.size() && (nodes[index] == nullptr || isConcurrent(*nodes[index]))) {
      ++index;
    }
  }
  std::vector<Range> ranges(starts.size());
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    ranges[k].begin = starts[k];
    ranges[k].end = k + 1 < starts.size() ? starts[k + 1] : nodes.size();
  }
  const std::size_t workers = std::min({std::size_t{threads_}, ranges.size(), kMaxThreads});
  const std::size_t ahead =
      std::clamp(ranges.size() / kShareOfRangesAhead, workers, kRangesAheadPerThread * workers);

  // The ranges are written, claimed in order, at most `ahead` past the one
  // the calling thread hands on next, which it may also write itself. The
  // writer of a range counts its steps first (which also brings its nodes
  // into the cache), waits for its own first number and passes on the next.
  std::atomic<std::size_t> next_write{0};
  ranges.front().first_number = seq_;
  ranges.front().numbered = true;
  // Under guard: the ranges handed on, and the threads waiting for room to
  // write ahead. Only the calling thread waits for a range to be done.
  std::mutex guard;
  std::condition_variable done;
  std::condition_variable room;
  std::size_t handed = 0;
  std::size_t waiting = 0;

  auto write = [&](std::size_t k) {
    Range& range = ranges[k];
    range.steps = countSteps(nodes, depth_, range.begin, range.end);
    range.numbered.wait(false);
    if (k + 1 < ranges.size()) {
      ranges[k + 1].first_number = range.first_number + range.steps;
      ranges[k + 1].numbered = true;
      ranges[k + 1].numbered.notify_one();
    }
    try {
      std::string room;
      room.reserve(kReservedBytesPerRange);
      Part part = writeApart(nodes, range.begin, range.end,
                             Place{depth_, range.begin > 0, range.first_number, indent_levels_},
                             std::move(room));
      range.too_deep = part.TooDeep;
      range.text = std::move(part.Text);
      range.warnings = std::move(part.Warnings);
    } catch (...) {
      range.thrown = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(guard);
      range.done = true;
    }
    done.notify_one();
  };
  auto work = [&] {
    for (std::size_t k = next_write++; k < ranges.size(); k = next_write++) {
      {
        std::unique_lock<std::mutex> lock(guard);
        ++waiting;
        room.wait(lock, [&] { return k < handed + ahead; });
        --waiting;
      }
      write(k);
    }
  };

  std::exception_ptr thrown;
  bool has_members = false;
  writer_.Flush();
  // The calling thread hands the ranges on in order, writing those no other
  // has claimed; alone, it writes them all.
  auto hand = [&] {
    std::vector<std::string_view> batch;
    for (std::size_t k = 0; k < ranges.size();) {
      while (true) {
        std::size_t claim = next_write.load();
        if (claim <= k && next_write.compare_exchange_strong(claim, claim + 1)) {
          write(claim);
          continue;
        }
        std::unique_lock<std::mutex> lock(guard);
        done.wait(lock, [&] { return ranges[k].done || next_write.load() <= k; });
        if (ranges[k].done) break;
      }
      // Every range done by now goes on in one piece of writing.
      std::size_t after = k + 1;
      {
        const std::lock_guard<std::mutex> lock(guard);
        while (after < ranges.size() && ranges[after].done) ++after;
      }
      // A failure here (memory running out) ends the handing on, but not
      // the loop: the other threads wait for it to go on.
      try {
        batch.clear();
        for (std::size_t each = k; each < after; ++each) {
          Range& range = ranges[each];
          if (range.thrown && !thrown) thrown = range.thrown;
          if (range.too_deep) too_deep_ = true;
          if (thrown || too_deep_) continue;
          has_members = has_members || !range.text.empty();
          batch.push_back(range.text);
          for (Warning& warning : range.warnings) sink_->push_back(std::move(warning));
        }
        if (!batch.empty()) out_->Gather(batch);
      } catch (...) {
        if (!thrown) thrown = std::current_exception();
      }
      for (std::size_t each = k; each < after; ++each) std::string().swap(ranges[each].text);
      bool wake = false;
      {
        const std::lock_guard<std::mutex> lock(guard);
        handed = after;
        wake = waiting > 0;
      }
      if (wake) room.notify_all();
      k = after;
    }
  };
  if (!support::RunTogether(workers, [&](std::size_t t) { t == 0 ? hand() : work(); })) hand();
  if (thrown) std::rethrow_exception(thrown);
  if (too_deep_) return;
  seq_ = ranges.back().first_number + ranges.back().steps;
  writer_.ContinueInside(depth_, has_members);
  close(Container::kArray);
}

// One entry of a step list; a null node is only a warning.
void Emitter::emitListed(const ast::NodeList& nodes, std::size_t index) {
  // Steps are memory-bound: fetch a later node while this one is written.
  if (index + kPrefetchDistance < nodes.size()) {
    // Its second line too: a node seldom starts a line, and its flags and
    // first fields are what is read first.
    const char* const later = reinterpret_cast<const char*>(nodes[index + kPrefetchDistance].get());
    __builtin_prefetch(later);
    __builtin_prefetch(later + 64);
  }
  if (nodes[index] == nullptr) {
    warn(Cat("unknown node type: ", kNil));
  } else {
    emitStep(*nodes[index]);
  }
}

void Emitter::emitStep(const ast::Node& node) {
  if (!open(Container::kObject)) return;
  // The step's number comes before any nested step's: pre-order.
  const std::int64_t number = ++seq_;
  using ast::As;
  using ast::NodeKind;
  switch (node.kind) {
    case NodeKind::kNarrator:
      writeId(number, StepType::kNarrator);
      writeString("text", As<ast::NarratorNode>(node).Text);
      writeType(StepType::kNarrator);
      break;
    case NodeKind::kYou:
      writeId(number, StepType::kInnerThought);
      writeString("text", As<ast::YouNode>(node).Text);
      writeType(StepType::kInnerThought);
      break;
    case NodeKind::kDialogue: {
      const auto& dialogue = As<ast::DialogueNode>(node);
      writeString("character", LowerName(dialogue.Character).text());
      writeId(number, StepType::kDialogue);
      writeString("text", dialogue.Text);
      writeType(StepType::kDialogue);
      break;
    }
    case NodeKind::kCharBubble: {
      const auto& bubble = As<ast::CharBubbleNode>(node);
      writeString("bubble_type", bubble.BubbleType);
      writeString("character", bubble.Char);
      writeId(number, StepType::kBubble);
      writeType(StepType::kBubble);
      break;
    }
    case NodeKind::kButterfly:
      writeString("description", As<ast::ButterflyNode>(node).Description);
      writeId(number, StepType::kButterfly);
      writeType(StepType::kButterfly);
      break;
    case NodeKind::kPause:
      writeId(number, StepType::kPause);
      writeType(StepType::kPause);
      break;
    case NodeKind::kMusicStop:
      writeId(number, StepType::kMusicStop);
      writeType(StepType::kMusicStop);
      break;
    case NodeKind::kAchievement: {
      const auto& achievement = As<ast::AchievementNode>(node);
      writeString("achievement_id", achievement.ID);
      writeString("description", achievement.Description);
      writeId(number, StepType::kAchievement);
      writeString("name", achievement.Name);
      writeString("rarity", achievement.Rarity);
      writeType(StepType::kAchievement);
      break;
    }
    case NodeKind::kTrick: {
      const auto& trick = As<ast::TrickNode>(node);
      writeId(number, StepType::kTrick);
      writeString("prompt", trick.Prompt);
      writeString("trick_type", trick.Type);
      writeType(StepType::kTrick);
      break;
    }
    case NodeKind::kTextMessage: {
      const auto& message = As<ast::TextMessageNode>(node);
      writeString("character", LowerName(message.Char).text());
      writeString("direction", message.Direction);
      writeId(number, StepType::kTextMessage);
      writeString("text", message.Content);
      writeType(StepType::kTextMessage);
      break;
    }
    case NodeKind::kPhoneShow:
      emitPhoneShow(As<ast::PhoneShowNode>(node), number);
      break;
    case NodeKind::kIf:
      emitIfMembers(As<ast::IfNode>(node), number);
      break;
    case NodeKind::kChoice:
      writeId(number, StepType::kChoice);
      emitChoice(As<ast::ChoiceNode>(node));
      writeType(StepType::kChoice);
      break;
    case NodeKind::kSignal:
      emitSignal(As<ast::SignalNode>(node), number);
      break;
    case NodeKind::kBgSet:
      emitBg(As<ast::BgSetNode>(node), number);
      break;
    case NodeKind::kCharShow:
      emitCharShow(As<ast::CharShowNode>(node), number);
      break;
    case NodeKind::kCgShow:
      emitCgShow(As<ast::CgShowNode>(node), number);
      break;
    case NodeKind::kMusicSet:
      emitMusic(As<ast::MusicSetNode>(node), number);
      break;
    case NodeKind::kSfx:
      emitSfx(As<ast::SfxNode>(node), number);
      break;
    case NodeKind::kMinigame:
      emitMinigame(As<ast::MinigameNode>(node), number);
      break;
    case NodeKind::kAffection:
      emitAffection(As<ast::AffectionNode>(node), number);
      break;
  }
  if (too_deep_) return;
  close(Container::kObject);
}

void Emitter::emitPhoneShow(const ast::PhoneShowNode& phone, std::int64_t number) {
  writeId(number, StepType::kPhoneShow);
  if (!phone.Body.empty()) {
    writer_.Key("messages");
    emitNodes(phone.Body);
  }
  writeType(StepType::kPhoneShow);
}

void Emitter::emitSignal(const ast::SignalNode& signal, std::int64_t number) {
  if (is(signal.Kind, "int")) {
    writeId(number, StepType::kSignal);
    writeString("kind", "int");
    writeString("name", signal.Name);
    writeString("op", signal.Op);
    writeType(StepType::kSignal);
    writer_.IntMember("value", signal.Value);
  } else if (is(signal.Kind, "mark")) {
    writeString("event", signal.Event);
    writeId(number, StepType::kSignal);
    writeString("kind", "mark");
    writeType(StepType::kSignal);
  } else {
    writeId(number, StepType::kSignal);
    writeString("kind", signal.Kind);
    writeType(StepType::kSignal);
  }
}

void Emitter::emitBg(const ast::BgSetNode& bg, std::int64_t number) {
  const auto url = resolver_.ResolveBg(bg.Name);
  if (!url)
    warn(Cat(StepTypeName(StepType::kBg), " ", Quote(bg.Name), ": ", url.error().message()));
  writeId(number, StepType::kBg);
  writeString("name", bg.Name);
  if (!bg.Transition.empty()) writeString("transition", bg.Transition);
  writeType(StepType::kBg);
  if (url) writeString("url", *url);
}

void Emitter::emitCharShow(const ast::CharShowNode& show, std::int64_t number) {
  const auto url = resolver_.ResolveCharacter(show.Char, show.Look);
  if (!url) {
    warn(Cat(StepTypeName(StepType::kCharShow), " ", Quote(show.Char), "/", Quote(show.Look), ": ",
             url.error().message()));
  }
  writeString("character", show.Char);
  writeId(number, StepType::kCharShow);
  writeString("look", show.Look);
  if (!show.Transition.empty()) writeString("transition", show.Transition);
  writeType(StepType::kCharShow);
  if (url) writeString("url", *url);
}

void Emitter::emitCgShow(const ast::CgShowNode& cg, std::int64_t number) {
  const auto url = resolver_.ResolveCg(cg.Name);
  if (!url)
    warn(Cat(StepTypeName(StepType::kCgShow), " ", Quote(cg.Name), ": ", url.error().message()));
  writeString("content", cg.Content);
  writeId(number, StepType::kCgShow);
  writeString("name", cg.Name);
  writeType(StepType::kCgShow);
  if (url) writeString("url", *url);
}

void Emitter::emitMusic(const ast::MusicSetNode& music, std::int64_t number) {
  const auto url = resolver_.ResolveMusic(music.Name);
  if (!url)
    warn(Cat(StepTypeName(StepType::kMusic), " ", Quote(music.Name), ": ", url.error().message()));
  writeId(number, StepType::kMusic);
  writeString("name", music.Name);
  writeType(StepType::kMusic);
  if (url) writeString("url", *url);
}

void Emitter::emitSfx(const ast::SfxNode& sfx, std::int64_t number) {
  const auto url = resolver_.ResolveSfx(sfx.Name);
  if (!url)
    warn(Cat(StepTypeName(StepType::kSfx), " ", Quote(sfx.Name), ": ", url.error().message()));
  writeId(number, StepType::kSfx);
  writeString("name", sfx.Name);
  writeType(StepType::kSfx);
  if (url) writeString("url", *url);
}

void Emitter::emitMinigame(const ast::MinigameNode& game, std::int64_t number) {
  const auto url = resolver_.ResolveMinigame(game.Name);
  if (!url)
    warn(
        Cat(StepTypeName(StepType::kMinigame), " ", Quote(game.Name), ": ", url.error().message()));
  writeString("description", game.Description);
  if (url) writeString("game_url", *url);
  writeId(number, StepType::kMinigame);
  writeString("name", game.Name);
  writeType(StepType::kMinigame);
}

void Emitter::emitAffection(const ast::AffectionNode& affection, std::int64_t number) {
  const ParsedDelta delta = parseDelta(affection.Delta);
  if (!delta.valid) {
    warn(Cat("affection ", Quote(affection.Char), ": invalid delta ", Quote(affection.Delta),
             ", defaulting to 0"));
  }
  writeString("character", affection.Char);
  writer_.IntMember("delta", delta.value);
  writeId(number, StepType::kAffection);
  writeType(StepType::kAffection);
}

void Emitter::emitChoice(const ast::ChoiceNode& node) {
  writer_.Key("options");
  if (!open(Container::kArray)) return;
  for (const ast::OptionNode& option : node.Options) {
    if (!open(Container::kObject)) return;
    if (option.Check) {
      writer_.Key("check");
      if (!open(Container::kObject)) return;
      writeString("attr", option.Check->Attr);
      writer_.IntMember("dc", option.Check->DC);
      close(Container::kObject);
    }
    writeString("id", option.ID);
    writeString("mode", option.Mode);
    if (!option.Body.empty()) {
      writer_.Key("steps");
      emitNodes(option.Body);
      if (too_deep_) return;
    }
    writeString("text", option.Text);
    close(Container::kObject);
  }
  close(Container::kArray);
}

// The members of an if step (number > 0) or of a nested else-if object
// (number 0, no id). "else" is written before "then" but numbered after it,
// so the then-branch's steps are counted first to know where "else" starts,
// and the else-branch's warnings are held back until the then-branch's.
void Emitter::emitIfMembers(const ast::IfNode& node, std::int64_t number) {
  writer_.Key("condition");
  emitCondition(node.Condition.get());
  if (node.Else.empty()) {
    if (number > 0) writeId(number, StepType::kIf);
    writer_.Key("then");
    emitNodes(node.Then);
  } else {
    const std::int64_t then_start = seq_;
    seq_ = then_start + countSteps(node.Then, depth_);
    std::vector<Warning> else_warnings;
    std::vector<Warning>* const outer_sink = sink_;
    sink_ = &else_warnings;
    writer_.Key("else");
    emitElse(node.Else);
    sink_ = outer_sink;
    const std::int64_t after_else = seq_;
    seq_ = then_start;
    if (number > 0) writeId(number, StepType::kIf);
    writer_.Key("then");
    emitNodes(node.Then);
    seq_ = after_else;
    for (Warning& warning : else_warnings) sink_->push_back(std::move(warning));
  }
  if (too_deep_) return;
  writeType(StepType::kIf);
}

void Emitter::emitElse(const ast::NodeList& branch) {
  if (isElseIf(branch)) {
    emitNestedIf(ast::As<ast::IfNode>(*branch[0]));
  } else {
    emitNodes(branch);
  }
}

void Emitter::emitNestedIf(const ast::IfNode& node) {
  if (!open(Container::kObject)) return;
  emitIfMembers(node, 0);
  if (too_deep_) return;
  close(Container::kObject);
}

// One route object of the gate chain. Keys in order "else", "end", "if",
// "next"; warnings in route order (leaf, condition, then the later routes).
void Emitter::emitGateRoute(const std::vector<ast::GateRoute>& routes, std::size_t index) {
  if (!open(Container::kObject)) return;
  const ast::GateRoute& route = routes[index];
  const ast::GateLeaf* leaf = route.Leaf.get();
  if (leaf == nullptr) warn(Cat("unknown gate leaf type: ", kNil));

  const bool conditional = route.Condition != nullptr;
  std::vector<Warning> later_warnings;
  if (conditional && index + 1 < routes.size()) {
    std::vector<Warning>* const outer_sink = sink_;
    sink_ = &later_warnings;
    writer_.Key("else");
    emitGateRoute(routes, index + 1);
    sink_ = outer_sink;
    if (too_deep_) return;
  }
  if (leaf != nullptr && leaf->kind == ast::GateLeafKind::kEnd) {
    writeString("end", static_cast<const ast::EndLeaf&>(*leaf).Type);
  }
  if (conditional) {
    writer_.Key("if");
    emitCondition(route.Condition.get());
    if (too_deep_) return;
  }
  if (leaf != nullptr && leaf->kind == ast::GateLeafKind::kNext) {
    writeString("next", static_cast<const ast::NextLeaf&>(*leaf).Target);
  }
  for (Warning& warning : later_warnings) sink_->push_back(std::move(warning));
  close(Container::kObject);
}

void Emitter::emitCondition(const ast::Condition* condition) {
  if (!open(Container::kObject)) return;
  if (condition == nullptr) {
    warn(Cat("unknown condition type: ", kNil));
    writeType("unknown");
    close(Container::kObject);
    return;
  }
  using ast::As;
  using ast::ConditionKind;
  switch (condition->kind) {
    case ConditionKind::kFlag:
      writeString("name", As<ast::FlagCondition>(*condition).Name);
      writeType("flag");
      break;
    case ConditionKind::kCheck:
      writeString("result", As<ast::CheckCondition>(*condition).Result);
      writeType("check");
      break;
    case ConditionKind::kChoice: {
      const auto& choice = As<ast::ChoiceCondition>(*condition);
      writeString("option", choice.Option);
      writeString("result", choice.Result);
      writeType("choice");
      break;
    }
    case ConditionKind::kComparison: {
      const auto& comparison = As<ast::ComparisonCondition>(*condition);
      writer_.Key("left");
      emitOperand(comparison.Left);
      writeString("op", comparison.Op);
      writer_.Key("right");
      emitOperand(comparison.Right);
      writeType("comparison");
      break;
    }
    case ConditionKind::kCompound: {
      const auto& compound = As<ast::CompoundCondition>(*condition);
      writer_.Key("left");
      emitCondition(compound.Left.get());
      writeString("op", compound.Op);
      writer_.Key("right");
      emitCondition(compound.Right.get());
      writeType("compound");
      break;
    }
  }
  if (too_deep_) return;
  close(Container::kObject);
}

void Emitter::emitOperand(const ast::ComparisonOperand& operand) {
  const std::string& kind = operand.Kind;
  const bool literal = is(kind, "literal");
  const bool value = !literal && is(kind, "value");
  const bool affection = !literal && !value && is(kind, "affection");
  const bool aggregate = !literal && !value && !affection && (is(kind, "max") || is(kind, "min"));
  if (!literal && !value && !affection && !aggregate) {
    warn(Cat("unknown comparison operand kind: ", Quote(kind)));
    writer_.Null();
    return;
  }
  if (!open(Container::kObject)) return;
  if (literal) {
    writeString("kind", kind);
    writer_.IntMember("value", operand.Value);
  } else if (value) {
    writeString("kind", kind);
    writeString("name", operand.Name);
  } else if (affection) {
    writeString("char", operand.Char);
    writeString("kind", kind);
  } else {
    writer_.Key("args");
    if (!open(Container::kArray)) return;
    for (const ast::ComparisonOperand& argument : operand.Args) {
      emitOperand(argument);
      if (too_deep_) return;
    }
    close(Container::kArray);
    writeString("kind", kind);
  }
  close(Container::kObject);
}

}  // namespace emitter
