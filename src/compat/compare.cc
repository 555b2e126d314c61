/*
 * Plays stored responses and judges a changed story by the moments they lead to. ReplayPath runs
 * the old story and collects what it shows; Compare runs the new one in step with that path and
 * returns at the first moment that breaks or diverges. Both start a player from a Start and then
 * alternate Advance and Respond. The helpers grade two moments at the same place as equal, equal
 * but for wording, or different.
 */
#include <algorithm>

#include "compat/compat.h"
#include "player/player.h"
#include "support/quote.h"
#include "support/strings.h"

namespace compat {
namespace {

using player::VisibleMoment;

// The moment with its options in id order.
VisibleMoment Ordered(VisibleMoment moment) {
  // Options listed b, a in one story and a, b in the other come out alike. The sort is stable, so
  // options sharing an id keep the order they were given in.
  std::stable_sort(moment.Options.begin(), moment.Options.end(),
                   [](const player::VisibleOption& left, const player::VisibleOption& right) {
                     return left.ID < right.ID;
                   });
  return moment;
}

// The moment with every text a writer words left blank.
VisibleMoment Unworded(VisibleMoment moment) {
  // Kinds, ids, check values, the account and the number of lines stay, so an added line or a
  // changed DC still counts as a difference.
  for (player::VisibleLine& line : moment.Lines) line.Text.clear();
  for (player::VisibleOption& option : moment.Options) option.Text.clear();
  moment.CGContent.clear();
  moment.TrickPrompt.clear();
  moment.MinigameName.clear();
  moment.MinigameDescription.clear();
  return moment;
}

enum class Sameness { kSame, kWording, kDifferent };

// Both tests use the ordered moments, so a choice that is reordered and reworded grades as
// kWording, not kDifferent.
Sameness Compared(const VisibleMoment& old, const VisibleMoment& next) {
  const VisibleMoment old_ordered = Ordered(old);
  const VisibleMoment next_ordered = Ordered(next);
  if (old_ordered == next_ordered) return Sameness::kSame;
  if (Unworded(old_ordered) == Unworded(next_ordered)) return Sameness::kWording;
  return Sameness::kDifferent;
}

// Moment repeats the response index, as a break is placed by the response that was refused.
Report Breaks(std::size_t response, std::string reason) {
  Report report;
  report.Result = Verdict::kBreaks;
  report.Response = static_cast<std::int64_t>(response);
  report.Moment = report.Response;
  report.Reason = std::move(reason);
  return report;
}

}  // namespace

support::Result<OldPath> ReplayPath(std::shared_ptr<const player::Bundle> bundle,
                                    const Start& start, std::span<const std::string> responses) {
  auto player = player::NewWithConfig(std::move(bundle), start.EpisodeID, start.Config);
  if (!player) return support::Fail(player.error());
  OldPath path;
  // One moment comes before the first response and one after each: two responses give three
  // moments.
  path.Moments.reserve(responses.size() + 1);
  auto moment = player->Advance();
  if (!moment) return support::Fail(moment.error());
  path.Moments.push_back(player::VisibleMomentOf(*moment));
  for (std::size_t i = 0; i < responses.size(); ++i) {
    if (auto status = player->Respond(responses[i]); !status) {
      return support::Fail(support::Cat("replay: stored response ", i, " ",
                                        support::Quote(responses[i]), ": ",
                                        status.error().message()));
    }
    moment = player->Advance();
    if (!moment) return support::Fail(moment.error());
    path.Moments.push_back(player::VisibleMomentOf(*moment));
  }
  path.Responses.assign(responses.begin(), responses.end());
  return path;
}

Report Compare(const OldPath& old, std::shared_ptr<const player::Bundle> next, const Start& start) {
  auto player = player::NewWithConfig(std::move(next), start.EpisodeID, start.Config);
  if (!player) return Breaks(0, player.error().message());
  Report report;
  for (std::size_t k = 0; k < old.Moments.size(); ++k) {
    auto moment = player->Advance();
    // A failure to go on is put down to the response given just before: at k = 2 that is response
    // 1. At k = 0 none was given, and the index stays 0.
    if (!moment) return Breaks(k == 0 ? 0 : k - 1, moment.error().message());
    VisibleMoment shown = player::VisibleMomentOf(*moment);
    const VisibleMoment& before = old.Moments[k];
    const bool answered = k < old.Responses.size();
    // Somewhere else in the story: the path went another way. At the same
    // place, a refused response says more than the difference behind it
    // (an option gone from the choice), so it is reported first.
    const bool same_place = before.Kind == shown.Kind && before.EpisodeID == shown.EpisodeID &&
                            before.Cursor == shown.Cursor;
    if (same_place && answered) {
      // The moment shown was taken before this answer is given, so the comparison below is of the
      // moment being answered.
      if (auto status = player->Respond(old.Responses[k]); !status) {
        return Breaks(k, status.error().message());
      }
    }
    const Sameness sameness = same_place ? Compared(before, shown) : Sameness::kDifferent;
    switch (sameness) {
      case Sameness::kSame:
        break;
      case Sameness::kWording:
        // Later equal moments leave this verdict standing; a later break or divergence returns a
        // report of its own.
        report.Result = Verdict::kTextsChanged;
        break;
      case Sameness::kDifferent: {
        Report diverges;
        diverges.Result = Verdict::kDiverges;
        diverges.Moment = static_cast<std::int64_t>(k);
        diverges.Response = k == 0 ? 0 : static_cast<std::int64_t>(k - 1);
        diverges.Old = before;
        diverges.New = std::move(shown);
        return diverges;
      }
    }
    // Nothing is left to answer this moment with, so the walk ends here even if old.Moments holds
    // more.
    if (!answered) break;
  }
  return report;
}

}  // namespace compat
