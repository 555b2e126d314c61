/*
 * Writes the opening lines for a play or a session start, with the promise and the account line
 * worded once and shared by both.
 */
#include "banner.h"

#include "support/strings.h"

namespace talewick {

void WriteBanner(std::ostream& out, StoryCommand command, const player::AccountSnapshot& account,
                 std::int64_t seed) {
  // Starts with a space because it directly follows the title.
  constexpr std::string_view kPromise =
      " — future story content stays hidden until you reach it.\n";
  const std::string account_line =
      support::Cat("Account — Moons ∞ · SAN ", account.SAN, "/", account.SANMax, " · XP ",
                   account.XP, " · LV", account.Level, " · D20 seed ", seed, "\n");
  // Both cases return, and a value outside them would write nothing.
  switch (command) {
    case StoryCommand::kPlay:
      out << "Dusk Script Player" << kPromise
          << "Source — ad_hoc_bundle (local continuity evidence only).\n"
          << account_line << "Type q only if you want to stop the playthrough.\n";
      return;
    case StoryCommand::kSessionStart:
      out << "Dusk Script Player (session)" << kPromise << account_line;
      return;
  }
}

}  // namespace talewick
