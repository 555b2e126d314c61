// Responses to moments: choices, checks, rerolls, level-ups and revives.
#include "player/player.h"
#include "player/text.h"
#include "support/decimal.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace player {

using support::Cat;
using support::Fail;
using support::Status;

namespace {

// Applies the reader's input to the pending moment. Respond dispatches on the moment's kind; a
// rejected input returns a message and leaves the moment pending, while an accepted one clears it.
// A choice either settles at once through finalizeChoice or rolls a check, which stays in
// pendingCheck_ across responses until respondCheck accepts its result. Both paths to a check put
// the moment to show next in nextMoment_.
bool IsOneOf(std::string_view input, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words) {
    if (support::EqualFold(input, word)) return true;
  }
  return false;
}

// Case matters here, so respondCheck lowers its input first. An empty word in the list matches a
// bare Enter.
bool IsExactlyOneOf(std::string_view input, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words) {
    if (input == word) return true;
  }
  return false;
}

}  // namespace

Status Player::Respond(std::string_view input) {
  if (!pending_) return Fail("nothing is waiting for input");
  const std::string_view trimmed = support::TrimSpace(input);

  switch (pending_->kind) {
    case MomentKind::kEnd:
      return Fail("story has ended");
    case MomentKind::kDead: {
      if (!support::EqualFold(trimmed, "revive")) {
        return Fail(Cat("type revive to spend ", kReviveCost, " Moons and restore SAN"));
      }
      LiveAccount& account = state_.Account;
      account.revive(episode_->EpisodeID, pending_->cursor);
      // Undoes the mark finalizeChoice sets when a choice leaves SAN at 0 or below.
      deathAfterBranch_ = false;
      // Built after revive, so the figures shown are those after the restoration and the payment.
      queueState(Cat("Revived in place \u00b7 SAN ", account.SAN, "/", account.SANMax,
                     " \u00b7 Moons spent +", kReviveCost, " (total ", account.MoonsSpent, ")"));
      break;
    }
    case MomentKind::kCheck:
      if (auto status = respondCheck(trimmed); !status) return status;
      break;
    case MomentKind::kPause:
    case MomentKind::kTrick:
    case MomentKind::kCg:
      if (!trimmed.empty() && !IsOneOf(trimmed, {"continue", "done", "c"})) {
        return Fail("press Enter or type continue");
      }
      break;
    case MomentKind::kMinigame:
      if (!trimmed.empty() && !IsOneOf(trimmed, {"done", "complete", "skip", "continue"})) {
        return Fail("press Enter, or type done or skip");
      }
      break;
    case MomentKind::kChoice:
      if (auto status = choose(trimmed); !status) return status;
      break;
    case MomentKind::kLevelUp: {
      // If the allocation is refused, the level-up stays pending and the reminder flag keeps its
      // value.
      auto message = state_.Account.allocate(trimmed);
      if (!message) return Fail(message.error());
      state_.Account.levelReminderPending = false;
      queueState(std::move(*message));
      break;
    }
  }
  // Comes last because the cases above, and the functions they call, still read the cursor and
  // step of pending_.
  pending_.reset();
  return {};
}

Status Player::choose(std::string_view input) {
  const std::vector<std::string_view> fields = Fields(input);
  if (fields.empty()) return Fail("choose a visible option ID or number");
  if (fields.size() > 1)
    return Fail("choose by ID or number only; brave checks roll automatically");

  const std::shared_ptr<const Step>& step = pending_->step;
  if (step == nullptr)
    return Fail(Cat("option ", support::Quote(fields[0]), " is not visible here"));
  const std::vector<Option>& options = step->Options;
  std::string_view wanted = fields[0];
  // A number in range is swapped for that option's ID, so both forms share the lookup below. With
  // three options, 2 selects the second, while 4 stays as typed and can only match an option whose
  // ID is 4.
  if (const auto number =
          support::ParseSignedDecimal(wanted, support::Sign::kOptional, support::Overflow::kFail);
      number && *number >= 1 && static_cast<std::uint64_t>(*number) <= options.size()) {
    wanted = options[static_cast<std::size_t>(*number - 1)].ID;
  }
  const Option* chosen = nullptr;
  for (const Option& option : options) {
    if (support::EqualFold(option.ID, wanted)) {
      chosen = &option;
      break;
    }
  }
  if (chosen == nullptr)
    return Fail(Cat("option ", support::Quote(wanted), " is not visible here"));
  // Shares ownership with the step, which never changes.
  std::shared_ptr<const Option> option(step, chosen);

  LiveAccount& account = state_.Account;
  // Taken before anything is rolled or settled, so the account that finalizeChoice stores in
  // EvalAccount shows the state before this choice.
  AccountSnapshot eval_account = account.snapshot();
  // A brave option without a check falls through to the safe path below.
  if (option->Mode == "brave" && option->Check) {
    const std::int64_t san_before = account.SAN;
    CheckResult result = account.roll(option->Check->Attr, TruncateDC(option->Check->DC), 0);
    if (result.Success) {
      account.settleNaturalSuccess();
    } else {
      // The failure is settled now, before the reader decides whether to reroll; accepting it
      // later settles nothing further.
      account.settleInitialFail();
    }
    pendingCheck_ = PendingCheck{option, std::move(result), san_before, std::move(eval_account)};
    // checkMoment reads pendingCheck_, so this must follow the assignment above.
    nextMoment_ = checkMoment();
    return {};
  }
  account.settleSafe();
  queueState(Cat("Safe choice \u00b7 XP +1 \u2192 ", account.XP, " \u00b7 LV", account.Level));
  finalizeChoice(option, "selected", eval_account);
  return {};
}

Status Player::respondCheck(std::string_view input) {
  if (!pendingCheck_) return Fail("no check is pending");
  const std::string command = support::ToLower(input);

  // Copied out first, because the accepted path moves pendingCheck_ away and still needs the
  // outcome.
  const bool success = pendingCheck_->result.Success;
  const bool accepted =
      success ? IsExactlyOneOf(command, {"", "continue", "done", "accept", "c"})
              : IsExactlyOneOf(command, {"", "c", "done", "fail", "accept", "continue"});
  if (accepted) {
    PendingCheck settled = std::move(*pendingCheck_);
    pendingCheck_.reset();
    finalizeChoice(settled.option, success ? "success" : "fail", settled.evalAccount);
    return {};
  }
  if (success) return Fail("press Enter to continue");
  if (command != "reroll") return Fail("type reroll or accept");

  LiveAccount& account = state_.Account;
  PendingCheck& check = *pendingCheck_;
  // Replaces the snapshot from before the choice with one taken after the earlier failure but
  // before the reroll is paid for.
  check.evalAccount = account.snapshot();
  account.spend("reroll", kRerollCost, episode_->EpisodeID, pending_->cursor);
  const player::Check& rule = *check.option->Check;
  // The first roll passes 0, and each reroll passes one more than the last result's Reroll.
  check.result = account.roll(rule.Attr, TruncateDC(rule.DC), check.result.Reroll + 1);
  // A failed reroll settles nothing here. The check stays in pendingCheck_ either way, so the new
  // result must be accepted, or rerolled again if it failed.
  if (check.result.Success) account.settleRerollSuccess(check.sanBeforeChoice);
  nextMoment_ = checkMoment();
  return {};
}

Moment Player::checkMoment() const {
  Moment moment;
  // Uses the cursor of the moment being answered, so it has to run before Respond resets pending_.
  fillMoment(moment, MomentKind::kCheck, pending_->cursor, {});
  moment.Option = pendingCheck_->option;
  moment.Check = pendingCheck_->result;
  return moment;
}

void Player::finalizeChoice(const std::shared_ptr<const player::Option>& option,
                            std::string_view result, const AccountSnapshot& eval_account) {
  state_.EvalAccount = eval_account;
  // Choices keeps the latest result for each normalised ID, while History gains an entry every
  // time, repeats included.
  state_.Choices[Normal(option->ID)] = std::string(result);
  state_.History.push_back(ChoiceRecord{episode_->EpisodeID, option->ID, std::string(result)});
  state_.LastCheck = (result == "success" || result == "fail") ? std::string(result) : "";
  if (!option->Steps.empty()) {
    pushOption(option->Steps);
  } else {
    // LastCheck lasts only into an option's own steps: a success on an option without steps leaves
    // it empty.
    state_.LastCheck.clear();
  }
  // Tested after the branch is pushed; the flag only records the death, and this function does not
  // drop the branch.
  if (state_.Account.SAN <= 0) deathAfterBranch_ = true;
}

}  // namespace player
