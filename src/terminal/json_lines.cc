/*
 * Drives a player from moment to moment and writes each moment and each response as one JSON
 * object on its own line. PlayJSONLines advances the player, writes the moment, then reads lines
 * until the player accepts one or the reader quits. The JSON writer spreads an object over several
 * lines, so both record functions pass it through OneLine. A response carries the sequence number
 * of the moment it answers, which ties repeated tries to that moment.
 */
#include "terminal/json_lines.h"

#include "json/writer.h"
#include "player/expects.h"
#include "support/strings.h"
#include "support/unicode.h"
#include "terminal/play_loop.h"

namespace terminal {
namespace {

bool IsQuit(std::string_view trimmed) {
  return support::EqualFold(trimmed, "q") || support::EqualFold(trimmed, "quit");
}

void WriteMoment(TextWriter& out, std::int64_t sequence, const player::Moment& moment,
                 const player::VisibleMoment& visible) {
  json::Writer writer;
  writer.BeginObject();
  writer.StringMember("type", "moment");
  writer.IntMember("sequence", sequence);
  writer.Key("moment");
  player::WriteVisibleMoment(writer, visible);
  writer.Key("expects");
  player::WriteExpected(writer, player::ExpectedOf(moment));
  writer.EndObject();
  out.Write(OneLine(writer.str()) + "\n");
}

void WriteResponse(TextWriter& out, std::int64_t sequence, const player::CUIAction& action) {
  json::Writer writer;
  writer.BeginObject();
  writer.StringMember("type", "response");
  writer.IntMember("sequence", sequence);
  writer.StringMember("input", action.Input);
  writer.BoolMember("accepted", action.Accepted);
  if (!action.Accepted) writer.StringMember("reason", action.Error);
  writer.OptionalTrueMember("stopped", action.Stopped);
  writer.EndObject();
  out.Write(OneLine(writer.str()) + "\n");
  // A quit returns right after this call, so no later flush in the loop would push the line out.
  out.Flush();
}

}  // namespace

std::string OneLine(std::string_view json) {
  // Strings never hold a raw line break (the writer escapes it), so every
  // one is layout.
  std::string line;
  line.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\n') {
      line += json[i];
      continue;
    }
    // Skips the indentation as well. A break after a comma leaves one space, while one after an
    // opening bracket or before a closing one leaves nothing.
    std::size_t next = i + 1;
    while (next < json.size() && json[next] == ' ') ++next;
    const bool after_open = !line.empty() && (line.back() == '{' || line.back() == '[');
    const bool before_close = next < json.size() && (json[next] == '}' || json[next] == ']');
    if (!after_open && !before_close) line += ' ';
    // The loop's own ++i then lands on next, the first character after the indentation.
    i = next - 1;
  }
  return line;
}

support::Status PlayJSONLines(player::Player& player, LineReader& in, TextWriter& out,
                              player::CUIObserver* observer) {
  std::int64_t sequence = 0;
  while (!player.Done()) {
    auto moment = player.Advance();
    if (!moment) return support::Fail(moment.error());
    ++sequence;
    // Built once, so the observer and the transcript get the same view of the moment.
    const player::VisibleMoment visible = player::VisibleMomentOf(*moment);
    if (observer != nullptr) observer->Moment(sequence, visible);
    WriteMoment(out, sequence, *moment, visible);
    out.Flush();
    if (moment->Kind == player::MomentKind::kEnd) return {};

    while (true) {
      auto line = in.ReadLine();
      if (!line) return support::Fail(line.error().Wrap("read input"));
      if (!line->has_value()) return support::Fail(ErrInputClosed());
      const std::string trimmed(support::TrimSpace(**line));
      if (IsQuit(trimmed)) {
        const player::CUIAction action{trimmed, true, "", true};
        if (observer != nullptr) observer->Action(sequence, action);
        WriteResponse(out, sequence, action);
        return support::Fail(ErrPlaythroughStopped());
      }
      // The player gets the line as read, while the record and the observer get it trimmed.
      auto responded = player.Respond(**line);
      const player::CUIAction action{trimmed, static_cast<bool>(responded),
                                     responded ? "" : responded.error().message(), false};
      if (observer != nullptr) observer->Action(sequence, action);
      WriteResponse(out, sequence, action);
      // A refusal stays in the inner loop: the sequence number is kept and the moment is not
      // written again.
      if (responded) break;
    }
  }
  return {};
}

}  // namespace terminal
