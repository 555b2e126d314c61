// The reader's account: SAN, XP, level, attributes and the Moons ledger.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/attribute_sheet.h"
#include "player/bundle.h"
#include "player/random.h"
#include "support/result.h"

namespace player {

inline constexpr std::int64_t kStartingSan = 100;
inline constexpr std::int64_t kSanMax = 100;
inline constexpr std::int64_t kDefaultAttribute = 10;
inline constexpr std::int64_t kAttributeCap = 24;  // values run 0 to 24
inline constexpr std::int64_t kPointsPerLevel = 3;
inline constexpr std::int64_t kMaxLevel = 13;
inline constexpr std::int64_t kRerollCost = 2;  // Moons
inline constexpr std::int64_t kReviveCost = 8;  // Moons
// From this reroll number on a failed roll is turned into a success.
inline constexpr std::int64_t kGuaranteedReroll = 5;

struct Spend {
  std::string Reason;  // "reroll" or "revive"
  std::int64_t Amount = 0;
  std::string EpisodeID;
  std::string Cursor;

  friend bool operator==(const Spend&, const Spend&) = default;
};

// The Moons ledger. It only grows, so copies (the ledger of a snapshot) share
// one storage and each remembers how many entries it holds: taking a
// snapshot at every moment costs no copy of a long ledger. Appending to a copy
// that is behind the storage moves that copy to storage of its own, so no copy
// ever sees entries appended after it was taken. Not for use across threads.
class SpendLedger {
 public:
  using const_iterator = std::vector<Spend>::const_iterator;

  SpendLedger() = default;
  SpendLedger(std::initializer_list<Spend> spends);

  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  const_iterator begin() const;
  const_iterator end() const { return begin() + static_cast<std::ptrdiff_t>(count_); }
  const Spend& operator[](std::size_t index) const {
    return *(begin() + static_cast<std::ptrdiff_t>(index));
  }
  const Spend& front() const { return *begin(); }
  const Spend& back() const { return *(end() - 1); }
  [[nodiscard]] std::vector<Spend> ToVector() const { return {begin(), end()}; }

  void push_back(Spend spend);

  friend bool operator==(const SpendLedger& left, const SpendLedger& right);
  friend bool operator==(const SpendLedger& left, const std::vector<Spend>& right);

 private:
  std::shared_ptr<std::vector<Spend>> storage_;
  std::size_t count_ = 0;
};

// A copy of the visible part of the account; never changes once taken.
struct AccountSnapshot {
  std::int64_t SAN = 0;
  std::int64_t SANMax = 0;
  std::int64_t XP = 0;
  std::int64_t Level = 0;
  AttributeSheet Attributes;
  std::int64_t UnspentAttributePoints = 0;
  std::int64_t MoonsSpent = 0;
  SpendLedger Spends;

  friend bool operator==(const AccountSnapshot&, const AccountSnapshot&) = default;
};

struct CheckResult {
  std::string Attr;  // as written in the story's check
  std::int64_t AttrValue = 0;
  std::int64_t Roll = 0;  // 1 to 20
  std::int64_t Modifier = 0;
  std::int64_t Total = 0;
  std::int64_t DC = 0;
  bool Success = false;
  std::int64_t Reroll = 0;  // 0 for the first roll
  bool Guaranteed = false;

  friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

// floor((min(value, 24) - 10) / 2): 0 gives -5, 10 gives 0, 24 gives +7.
[[nodiscard]] std::int64_t AttributeModifier(std::int64_t value);
// The highest level whose cumulative XP is at most xp.
[[nodiscard]] std::int64_t LevelForXP(std::int64_t xp);
// A decimal integer (optional sign) that is not negative, white space trimmed.
[[nodiscard]] support::Result<std::int64_t> ParseNonNegativeInt(std::string_view text);
// A DC read as a real, truncated toward zero; saturates outside int64.
[[nodiscard]] std::int64_t TruncateDC(double dc);

// The live account. Internal to the engine; the front end sees snapshots.
class LiveAccount {
 public:
  LiveAccount(const Config& config, std::span<const std::string> discovered_attributes);

  std::int64_t ensureAttribute(std::string_view name);
  // Value and modifier of an attribute (added with the default when missing).
  std::pair<std::int64_t, std::int64_t> modifier(std::string_view name);
  CheckResult roll(std::string_view attr, std::int64_t dc, std::int64_t reroll);

  void settleNaturalSuccess();
  void settleInitialFail();
  void settleSafe();
  void settleRerollSuccess(std::int64_t san_before_choice);
  void addXP(std::int64_t amount);

  // Spends level-up points; a failure changes nothing.
  [[nodiscard]] support::Result<std::string> allocate(std::string_view input);
  [[nodiscard]] std::vector<std::string> attributeNames() const;

  void spend(std::string_view reason, std::int64_t amount, std::string_view episode_id,
             std::string_view cursor);
  void revive(std::string_view episode_id, std::string_view cursor);

  [[nodiscard]] AccountSnapshot snapshot() const;

  // The next roll takes this outcome where its D20 can produce it (a search
  // tool's way to follow one outcome class); the roll still consumes a draw.
  // Cleared by that roll.
  void forceNextOutcome(std::optional<bool> success) { forcedSuccess_ = success; }
  // The generator a new account with this seed starts with.
  void reseed(std::int64_t seed) { rng_ = D20Generator(seed); }

  std::int64_t SAN = kStartingSan;
  std::int64_t SANMax = kSanMax;
  std::int64_t XP = 0;
  std::int64_t Level = 1;
  AttributeSheet Attributes;
  std::int64_t UnspentAttributePoints = 0;
  std::int64_t MoonsSpent = 0;
  SpendLedger Spends;
  bool levelReminderPending = false;
  std::int64_t levelReminderFrom = 0;

  friend bool operator==(const LiveAccount&, const LiveAccount&) = default;

 private:
  void setSAN(std::int64_t value);

  D20Generator rng_;
  std::optional<bool> forcedSuccess_;
};

// The lowest face from 1 to 20 whose total meets dc, if any.
[[nodiscard]] std::optional<std::int64_t> LowestSucceedingFace(std::int64_t modifier,
                                                               std::int64_t dc);
// The highest face from 1 to 20 whose total falls short of dc, if any.
[[nodiscard]] std::optional<std::int64_t> HighestFailingFace(std::int64_t modifier,
                                                             std::int64_t dc);

}  // namespace player
