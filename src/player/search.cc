/*
 * Turns a player into a byte string that can be compared, steers the outcome of a brave roll, and
 * prepares copies that threads can use apart. The free functions are thin doors to SearchAccess,
 * which reads and changes the player's private fields. A search typically asks ChancesOf which
 * outcomes are possible, copies the player, responds with one of them, advances, and uses StateKey
 * to see whether the resulting state is already known. Anything added to the player that can
 * change later play must also be written into the key, or different states will be taken for one.
 */
#include "player/search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "player/text.h"
#include "support/cache_line.h"

namespace player {

using support::Status;

// The one door into the player's private state for the search helpers.
struct SearchAccess {
  static std::string Key(const Player& player);
  static Status Respond(Player& player, std::string_view input, RollOutcome outcome);
  static void Observe(Player& player, WalkObserver* observer) { player.walkObserver_ = observer; }
  static void Reseed(Player& player, std::int64_t seed) { player.state_.Account.reseed(seed); }
  static void Unshare(Player& player) { player.state_.Account.Attributes.Unshare(); }
  static void Rehome(Player& player);
  static std::string_view Episode(const Player& player) {
    return player.episode_ != nullptr ? std::string_view(player.episode_->EpisodeID) : "";
  }
};

namespace {

// Appends fixed-width numbers and length-prefixed texts, so that no two
// different sequences of fields give the same bytes.
class KeyWriter {
 public:
  void Int(std::int64_t value) { Bytes(&value, sizeof value); }
  // Compares by bit pattern, so 0.0 and -0.0 give different keys although they are equal as
  // numbers. That can only split one state in two, never merge two states.
  void Real(double value) { Int(std::bit_cast<std::int64_t>(value)); }
  void Bool(bool value) { key_.push_back(value ? '\1' : '\0'); }
  void Text(std::string_view text) {
    // The length keeps neighbours apart: "ab" then "c" would otherwise give the same bytes as "a"
    // then "bc".
    Int(static_cast<std::int64_t>(text.size()));
    key_.append(text);
  }
  // Names a story node by its document's address and its index, which is cheap but ties the key to
  // one loaded document. Players made from two separate loads of the same text do not get equal
  // keys.
  void Node(const json::Value& value) {
    const auto [document, index] = value.Identity();
    Int(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(document)));
    Int(index);
  }
  void List(const RawList& list) {
    Int(list.ShapeCode());
    Node(list.Source());
  }
  // Shared by the live account and the snapshots, so both are laid out the same way. MoonsSpent
  // and the list of spends are not passed in, which lets paths that paid different amounts meet in
  // one key.
  void Account(std::int64_t san, std::int64_t san_max, std::int64_t xp, std::int64_t level,
               const AttributeSheet& attributes, std::int64_t unspent) {
    Int(san);
    Int(san_max);
    Int(xp);
    Int(level);
    Int(static_cast<std::int64_t>(attributes.size()));
    for (const auto& [name, value] : attributes) {
      Text(name);
      Int(value);
    }
    Int(unspent);
  }
  void Snapshot(const AccountSnapshot& account) {
    Account(account.SAN, account.SANMax, account.XP, account.Level, account.Attributes,
            account.UnspentAttributePoints);
  }
  // The rolled face is left out, since only success and the reroll count matter later: failures
  // with a 3 and a 9 at the same reroll are one state. The count must stay, because it decides
  // when success is guaranteed.
  void Check(const CheckResult& check) {
    Bool(check.Success);
    Int(check.Reroll);
  }
  // A hash map in key order, so that equal maps give equal bytes.
  template <class Map, class WriteValue>
  void Sorted(const Map& map, WriteValue write_value) {
    // Sorting pointers avoids copying the entries; they stay valid because the map is not changed
    // meanwhile.
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* left, const auto* right) { return left->first < right->first; });
    Int(static_cast<std::int64_t>(entries.size()));
    for (const auto* entry : entries) {
      Text(entry->first);
      write_value(entry->second);
    }
  }
  std::string Take() { return std::move(key_); }

 private:
  void Bytes(const void* data, std::size_t size) {
    key_.append(static_cast<const char*>(data), size);
  }
  std::string key_;
};

}  // namespace

// Writes the fields in a fixed order, with a presence flag before each optional and a count before
// each list. An absent part therefore cannot produce the same bytes as a present one, and no part
// can run into the next.
std::string SearchAccess::Key(const Player& player) {
  KeyWriter key;
  key.Bool(player.done_);
  key.Text(player.episode_ != nullptr ? player.episode_->EpisodeID : "");
  key.Text(player.stopAfterEpisodeID_);
  key.Int(static_cast<std::int64_t>(player.stack_.size()));
  for (const Frame& frame : player.stack_) {
    key.List(frame.steps);
    key.Int(static_cast<std::int64_t>(frame.index));
    key.Bool(frame.clearCheck == ClearCheck::kYes);
  }
  key.Bool(player.pending_.has_value());
  if (player.pending_) {
    key.Int(static_cast<std::int64_t>(player.pending_->kind));
    key.Text(player.pending_->cursor);
  }
  key.Bool(player.nextMoment_.has_value());
  if (player.nextMoment_) {
    key.Int(static_cast<std::int64_t>(player.nextMoment_->Kind));
    key.Bool(player.nextMoment_->Check.has_value());
    if (player.nextMoment_->Check) key.Check(*player.nextMoment_->Check);
  }
  key.Bool(player.pendingCheck_.has_value());
  if (player.pendingCheck_) {
    const PendingCheck& check = *player.pendingCheck_;
    key.Text(check.option->ID);
    key.List(check.option->Steps);
    key.Check(check.result);
    key.Int(check.sanBeforeChoice);
    key.Snapshot(check.evalAccount);
  }
  key.Bool(player.resolvedExit_.has_value());
  if (player.resolvedExit_) {
    key.Text(player.resolvedExit_->endType);
    key.Text(player.resolvedExit_->next);
  }
  key.Bool(player.deathAfterBranch_);

  const StoryState& state = player.state_;
  key.Sorted(state.Flags, [&](bool value) { key.Bool(value); });
  key.Sorted(state.Ints, [&](double value) { key.Real(value); });
  key.Sorted(state.Affection, [&](double value) { key.Real(value); });
  key.Sorted(state.Choices, [&](const std::string& value) { key.Text(value); });
  // The names come from a container whose order is not relied on, so they are sorted first; equal
  // sets then give equal bytes.
  std::vector<std::string_view> names(state.IntNames.begin(), state.IntNames.end());
  std::sort(names.begin(), names.end());
  key.Int(static_cast<std::int64_t>(names.size()));
  for (const std::string_view name : names) key.Text(name);
  key.Text(state.LastCheck);

  const LiveAccount& account = state.Account;
  key.Account(account.SAN, account.SANMax, account.XP, account.Level, account.Attributes,
              account.UnspentAttributePoints);
  key.Bool(account.levelReminderPending);
  key.Int(account.levelReminderFrom);
  // The frozen account is written beside the live one, because conditions may read the first while
  // costs and gains go to the second.
  key.Bool(state.EvalAccount.has_value());
  if (state.EvalAccount) key.Snapshot(*state.EvalAccount);
  return key.Take();
}

Status SearchAccess::Respond(Player& player, std::string_view input, RollOutcome outcome) {
  // The outcome has to be set before the call, since the roll happens inside Respond. The status
  // is held back so that the setting is cleared after a refused input as well.
  player.state_.Account.forceNextOutcome(outcome == RollOutcome::kSuccess);
  Status status = player.Respond(input);
  // A response that rolled nothing leaves the outcome for no later roll.
  player.state_.Account.forceNextOutcome(std::nullopt);
  return status;
}

std::string StateKey(const Player& player) { return SearchAccess::Key(player); }

// Asks whether at least one face of the die succeeds and at least one fails. With BOLD 10 the
// modifier is 0, so DC 12 allows both (12 to 20 and 1 to 11), while DC 21 allows only failure.
// From reroll 5 on success is certain, so even DC 30 gives canSucceed and not canFail.
RollChances ChancesOf(const AccountSnapshot& account, const Check& check, std::int64_t reroll) {
  // The check may spell the attribute in another case than the account, so "bold" has to be
  // normalised to find "BOLD".
  const auto found = account.Attributes.find(NormalAttribute(check.Attr));
  const std::int64_t value = found != account.Attributes.end() ? found->second : kDefaultAttribute;
  const std::int64_t modifier = AttributeModifier(value);
  const std::int64_t dc = TruncateDC(check.DC);
  const bool guaranteed = reroll >= kGuaranteedReroll;
  return RollChances{guaranteed || LowestSucceedingFace(modifier, dc).has_value(),
                     !guaranteed && HighestFailingFace(modifier, dc).has_value()};
}

Status RespondTakingOutcome(Player& player, std::string_view input, RollOutcome outcome) {
  return SearchAccess::Respond(player, input, outcome);
}

void ReseedForSearch(Player& player, std::int64_t seed) { SearchAccess::Reseed(player, seed); }

namespace {

// A hold on the bundle with a reference count of its own, on a cache line
// of its own: the counts of two threads' holds never share one.
struct alignas(support::kCacheLineBytes) BundleHold {
  // Takes a single reference on the original count, however many copies are later made through the
  // hold.
  std::shared_ptr<const Bundle> bundle;
};

}  // namespace

void SearchAccess::Rehome(Player& player) {
  // Keeps the bundle alive under its old owner while the pointers are moved, and serves below to
  // recognise what still belongs to that owner.
  const std::shared_ptr<const Bundle> shared = std::move(player.bundle_);
  // The copies of the player and the steps its moments hold count here.
  const auto hold = std::make_shared<const BundleHold>(BundleHold{shared});
  // This pointer leads to the bundle but counts on the hold, so copying it leaves the original
  // count alone. When the last such copy goes, the hold is destroyed and gives back its one
  // reference.
  player.bundle_ = std::shared_ptr<const Bundle>(hold, hold->bundle.get());
  // What the player holds through its hold on the bundle moves to the new
  // one; a step decoded apart from the bundle's records keeps its owner.
  const auto rehome = [&]<class T>(std::shared_ptr<const T>& held) {
    // Neither pointer ordering before the other means that both share one owner. The addresses
    // could not tell this, since a step and the bundle are different objects.
    if (held != nullptr && !held.owner_before(shared) && !shared.owner_before(held)) {
      // Only the owner changes; the address stays the same, so the moment still refers to the same
      // step or option.
      held = std::shared_ptr<const T>(player.bundle_, held.get());
    }
  };
  if (player.pending_) rehome(player.pending_->step);
  if (player.pendingCheck_) rehome(player.pendingCheck_->option);
  if (player.nextMoment_) {
    rehome(player.nextMoment_->Step);
    rehome(player.nextMoment_->Option);
  }
}

// The plain copy still shares storage and counts with the source, so both calls must be done
// before the copy is handed to its thread.
Player CopyForThread(const Player& player) {
  Player copy = player;
  SearchAccess::Unshare(copy);
  SearchAccess::Rehome(copy);
  return copy;
}

// The view points into the episode's own text and must not outlive the story the player holds.
std::string_view CurrentEpisodeID(const Player& player) { return SearchAccess::Episode(player); }

// The player keeps the bare pointer and does not own the observer, which must outlive the player
// and its copies or be removed first.
void SetWalkObserver(Player& player, WalkObserver* observer) {
  SearchAccess::Observe(player, observer);
}

}  // namespace player
