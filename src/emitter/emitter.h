// Turns one parsed episode into its EpisodeJSON text.
//
// The emitter never fails on content: whatever it cannot translate becomes a
// warning and is left out or replaced by a neutral value. Steps are written
// straight into the output text, each object's keys in ascending byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ast/ast.h"
#include "emitter/asset_resolver.h"
#include "episode/step_type.h"
#include "json/writer.h"
#include "support/result.h"

namespace emitter {

struct Warning {
  std::string Message;
};

class Emitter {
 public:
  // The resolver must outlive the emitter.
  explicit Emitter(const AssetResolver& resolver) : resolver_(resolver) {}

  // Returns the episode as one JSON object (two-space indentation, no
  // trailing newline). Folds a lone unconditional @end route into the
  // episode's ending, so the tree keeps that change afterwards. Fails only
  // when the episode nests deeper than a JSON reader accepts. With
  // indent_levels, the document is laid out as an element nested that deep
  // (an element of a story's array is one level).
  [[nodiscard]] support::Result<std::string> Emit(ast::Episode& episode,
                                                  std::size_t indent_levels = 0);
  // The same text handed to sink in pieces as it is written, none of it
  // held back: on failure the sink has taken part of the document, which
  // the caller must discard.
  [[nodiscard]] support::Status Emit(ast::Episode& episode, json::Sink& sink,
                                     std::size_t indent_levels = 0);

  // An episode streamed to a sink as its body is parsed, part by part:
  // BeginStream writes all that comes before the steps from the heading
  // (the episode with its gate but no body), AddPart the steps of the next
  // top-level statements, written apart by WritePart, and EndStream the
  // rest. The first statement of every part but the first must not be
  // marked concurrent, so that no group spans two parts. The text and the
  // warnings are those of Emit on the whole episode.
  struct Part {
    std::string Text;
    std::vector<Warning> Warnings;
    bool TooDeep = false;
  };
  void BeginStream(ast::Episode& heading, json::Sink& sink, std::size_t indent_levels = 0);
  // The steps the statements yield, which number the next part's from.
  [[nodiscard]] static std::int64_t CountSteps(const ast::NodeList& statements);
  // May run on any thread, for any part, before or after BeginStream:
  // first is the sum of CountSteps over the parts before this one. The text
  // is written into buffer's memory.
  [[nodiscard]] Part WritePart(const ast::NodeList& statements, std::int64_t first,
                               std::size_t indent_levels, std::string buffer) const;
  // Hands the part's text on, leaving the part's Text empty with the
  // memory it had, for the next WritePart.
  void AddPart(Part& part);
  [[nodiscard]] support::Status EndStream(const ast::Episode& heading);

  // The steps of a large episode streamed to a sink are written on up to
  // this many threads (1 by default); the text and the warnings are the
  // same on any number.
  void Threads(unsigned threads) { threads_ = threads; }

  // Every warning of every Emit call, in the order raised; never cleared.
  std::vector<Warning> Warnings;

 private:
  enum class Container { kObject, kArray };

  // Writes the document into writer_, which is set up; too_deep_ tells
  // whether it nested too deep.
  void emitEpisode(ast::Episode& episode);
  // Where steps written apart go in the document: the depth of their step
  // list, whether members come before them there, the steps numbered before
  // them and the document's indentation.
  struct Place {
    std::size_t depth = 0;
    bool has_members = false;
    std::int64_t first = 0;
    std::size_t indent_levels = 0;
  };
  // The steps of nodes [begin, end) written by an emitter of their own into
  // buffer's memory, as they would stand at place.
  [[nodiscard]] Part writeApart(const ast::NodeList& nodes, std::size_t begin, std::size_t end,
                                const Place& place, std::string buffer) const;

  // Sets writer_ up to hand its text to sink, and hands over the rest once
  // the document is written.
  void streamTo(json::Sink& sink, std::size_t indent_levels);
  [[nodiscard]] support::Status endStream();
  // What comes before the steps, up to the "steps" key, and after them.
  void emitHead(ast::Episode& episode);
  void emitTail(const ast::Episode& episode);
  support::Error tooDeep() const;

  bool open(Container container);
  void close(Container container);
  void warn(std::string message);

  void emitNodes(const ast::NodeList& nodes);
  void emitGroups(const ast::NodeList& nodes, std::size_t begin, std::size_t end);
  // emitNodes for the episode's steps, in ranges of whole groups written
  // side by side into texts of their own and handed to out_ in order.
  void emitStepsOnThreads(const ast::NodeList& nodes);
  void emitListed(const ast::NodeList& nodes, std::size_t index);
  void emitStep(const ast::Node& node);
  // The members of one step that needs more than a line or two.
  void emitPhoneShow(const ast::PhoneShowNode& phone, std::int64_t number);
  void emitSignal(const ast::SignalNode& signal, std::int64_t number);
  void emitBg(const ast::BgSetNode& bg, std::int64_t number);
  void emitCharShow(const ast::CharShowNode& show, std::int64_t number);
  void emitCgShow(const ast::CgShowNode& cg, std::int64_t number);
  void emitMusic(const ast::MusicSetNode& music, std::int64_t number);
  void emitSfx(const ast::SfxNode& sfx, std::int64_t number);
  void emitMinigame(const ast::MinigameNode& game, std::int64_t number);
  void emitAffection(const ast::AffectionNode& affection, std::int64_t number);
  void emitChoice(const ast::ChoiceNode& node);
  void emitIfMembers(const ast::IfNode& node, std::int64_t number);
  void emitNestedIf(const ast::IfNode& node);
  void emitElse(const ast::NodeList& branch);
  void emitGateRoute(const std::vector<ast::GateRoute>& routes, std::size_t index);
  void emitCondition(const ast::Condition* condition);
  void emitOperand(const ast::ComparisonOperand& operand);

  // A step's id: its number and the tag of its type.
  void writeId(std::int64_t number, episode::StepType type);
  void writeString(json::Name key, std::string_view value);
  // The "type" member, its value a literal or a step type's name, neither
  // of which needs looking over for escapes.
  void writeType(json::Name type);
  void writeType(episode::StepType type);

  const AssetResolver& resolver_;
  unsigned threads_ = 1;
  json::Sink* out_ = nullptr;  // where a streamed Emit goes
  std::size_t indent_levels_ = 0;
  json::Writer writer_;
  std::int64_t seq_ = 0;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  // Where warnings go right now: Warnings, or a holding list for a part that
  // is written before the parts whose warnings must come first.
  std::vector<Warning>* sink_ = &Warnings;
  // The gate's warnings, which follow those of the steps.
  std::vector<Warning> gate_warnings_;
  bool streamed_members_ = false;  // a part added to a stream held a step
};

}  // namespace emitter
