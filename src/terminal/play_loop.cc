/*
 * Plays a story as text. Each pass of the outer loop advances the player and renders one moment;
 * the inner loop prompts and reads until the player accepts a line. Player errors from advancing
 * are passed on as they are, and reader errors gain a "read input" prefix.
 */
#include "terminal/play_loop.h"

#include "support/strings.h"
#include "support/unicode.h"
#include "terminal/render.h"

namespace terminal {
namespace {

bool IsQuit(std::string_view trimmed) {
  return support::EqualFold(trimmed, "q") || support::EqualFold(trimmed, "quit");
}

}  // namespace

support::Error ErrInputClosed() {
  return support::Error("input closed before the story ended", support::ErrorId::kInputClosed);
}

support::Error ErrPlaythroughStopped() {
  return support::Error("playthrough stopped by player", support::ErrorId::kPlaythroughStopped);
}

support::Status Play(player::Player& player, LineReader& in, TextWriter& out,
                     player::CUIObserver* observer) {
  std::int64_t sequence = 0;
  while (!player.Done()) {
    auto moment = player.Advance();
    if (!moment) return support::Fail(moment.error());
    ++sequence;
    if (observer != nullptr) observer->Moment(sequence, player::VisibleMomentOf(*moment));
    Render(out, *moment);
    if (moment->Kind == player::MomentKind::kEnd) return {};

    // Lives outside the inner loop because the accepted input is reported to the observer after
    // that loop ends.
    std::string trimmed;
    while (true) {
      // A refused line leads back here: the prompt is repeated, but the moment is not drawn again.
      out.Write(Prompt(*moment));
      out.Flush();
      auto line = in.ReadLine();
      if (!line) return support::Fail(line.error().Wrap("read input"));
      if (!line->has_value()) return support::Fail(ErrInputClosed());
      trimmed = std::string(support::TrimSpace(**line));
      // Tested before the player sees the line, so an option whose ID is q could not be picked by
      // that ID.
      if (IsQuit(trimmed)) {
        if (observer != nullptr)
          observer->Action(sequence, player::CUIAction{trimmed, true, "", true});
        return support::Fail(ErrPlaythroughStopped());
      }
      auto responded = player.Respond(**line);
      if (responded) break;
      const std::string& reason = responded.error().message();
      if (observer != nullptr)
        observer->Action(sequence, player::CUIAction{trimmed, false, reason, false});
      out.Write(support::Cat("! ", reason, "\n"));
    }
    if (observer != nullptr)
      observer->Action(sequence, player::CUIAction{trimmed, true, "", false});
    out.Write("\n");
  }
  return {};
}

}  // namespace terminal
