/*
 * Keeps a reader's progress in clamped and saturating integers. A check runs through roll, which
 * looks up the attribute, takes one draw from the seeded generator and judges the total; it
 * changes neither SAN nor XP, so an outcome takes effect through the settle methods. Those end in
 * addXP, which derives the level and grants the points that allocate later spends. Purchases go
 * through spend into a ledger whose storage is shared with the copies in snapshots.
 */
#include "player/account.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "player/text.h"
#include "support/decimal.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace player {

using support::Cat;
using support::Fail;
using support::Result;

namespace {

// Cumulative XP at which each level starts; level L to L+1 costs 10 + 5L.
constexpr std::array<std::int64_t, kMaxLevel> kCumulativeXP = {0,   15,  35,  60,  90,  125, 165,
                                                               210, 260, 315, 375, 440, 510};

std::int64_t ClampAttribute(std::int64_t value) {
  return std::clamp<std::int64_t>(value, 0, kAttributeCap);
}

// Adds without overflowing: the reader can type any number, and an
// allocation that large fails on the unspent points anyway.
std::int64_t SaturatingAdd(std::int64_t left, std::int64_t right) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(left, right, &sum)) return std::numeric_limits<std::int64_t>::max();
  return sum;
}

}  // namespace

SpendLedger::SpendLedger(std::initializer_list<Spend> spends) {
  for (const Spend& spend : spends) push_back(spend);
}

// A ledger that never had an entry borrows one static empty vector, so begin and end come from the
// same container and can be compared.
SpendLedger::const_iterator SpendLedger::begin() const {
  static const std::vector<Spend> kEmpty;
  return storage_ ? storage_->cbegin() : kEmpty.cbegin();
}

// A count equal to the shared size means this copy is up to date, so the entry goes in place and
// copies with smaller counts ignore it. A copy holding 1 of 2 entries clones its 1 first. Growth
// can move the storage, so an append may invalidate iterators and references taken from any ledger
// sharing it.
void SpendLedger::push_back(Spend spend) {
  if (!storage_) {
    storage_ = std::make_shared<std::vector<Spend>>();
  } else if (storage_->size() != count_) {
    // Another copy appended already: continue on a storage of our own.
    storage_ = std::make_shared<std::vector<Spend>>(begin(), end());
  }
  storage_->push_back(std::move(spend));
  ++count_;
}

bool operator==(const SpendLedger& left, const SpendLedger& right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

bool operator==(const SpendLedger& left, const std::vector<Spend>& right) {
  return std::equal(left.begin(), left.end(), right.begin(), right.end());
}

std::int64_t AttributeModifier(std::int64_t value) {
  // The cap comes first, so 99 counts as 24 and gives 7. Adding 1 before halving rounds negative
  // differences down: 0 gives -((10 + 1) / 2) = -5.
  const std::int64_t difference = std::min(value, kAttributeCap) - 10;
  // Floor division: -1 / 2 must give -1, not 0.
  return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

// Searching from the top makes the first start not above xp the highest: 34 passes over 35 and
// stops at 15, level 2.
std::int64_t LevelForXP(std::int64_t xp) {
  for (std::int64_t level = kMaxLevel; level >= 1; --level) {
    if (kCumulativeXP[static_cast<std::size_t>(level - 1)] <= xp) return level;
  }
  return 1;
}

Result<std::int64_t> ParseNonNegativeInt(std::string_view text) {
  const auto value = support::ParseSignedDecimal(support::TrimSpace(text), support::Sign::kOptional,
                                                 support::Overflow::kFail);
  if (!value || *value < 0) return Fail("not a non-negative integer");
  return *value;
}

// Casting a double outside the int64 range is undefined, so NaN and both ends are settled first.
// The largest int64 has no exact double, hence the limit 2^63.
std::int64_t TruncateDC(double dc) {
  if (std::isnan(dc)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (dc >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (dc <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(dc);
}

// The order decides which value wins: defaults, then configured values over them, then discovered
// names, which try_emplace adds only where nothing is set. A configured CHARM of 15 survives a
// discovered charm.
LiveAccount::LiveAccount(const Config& config, std::span<const std::string> discovered_attributes)
    : rng_(config.Seed) {
  AttributeSheet::Map attributes = {
      {"BOLD", kDefaultAttribute}, {"SMART", kDefaultAttribute}, {"SWEET", kDefaultAttribute}};
  for (const auto& [name, value] : config.Attributes) {
    attributes[NormalAttribute(name)] = ClampAttribute(value);
  }
  for (const std::string& name : discovered_attributes) {
    std::string normalized = NormalAttribute(name);
    if (!normalized.empty()) attributes.try_emplace(std::move(normalized), kDefaultAttribute);
  }
  Attributes = AttributeSheet(std::move(attributes));
}

void LiveAccount::setSAN(std::int64_t value) { SAN = std::clamp<std::int64_t>(value, 0, SANMax); }

// This lookup can change the account: a missing name is stored at the default and from then on
// appears in snapshots and can be raised by allocate.
std::int64_t LiveAccount::ensureAttribute(std::string_view name) {
  const std::string normalized = NormalAttribute(name);
  if (const auto found = Attributes.find(normalized); found != Attributes.end()) {
    return found->second;
  }
  Attributes.Set(normalized, kDefaultAttribute);
  return kDefaultAttribute;
}

std::pair<std::int64_t, std::int64_t> LiveAccount::modifier(std::string_view name) {
  const std::int64_t value = ensureAttribute(name);
  return {value, AttributeModifier(value)};
}

// The draw is taken on every call, so the generator advances whatever the outcome. The guarantee
// is applied after forcing, so a forced failure at reroll 5 or later still ends as a success.
CheckResult LiveAccount::roll(std::string_view attr, std::int64_t dc, std::int64_t reroll) {
  const auto [value, bonus] = modifier(attr);
  CheckResult result;
  result.Attr = std::string(attr);
  result.AttrValue = value;
  result.Modifier = bonus;
  result.DC = dc;
  result.Reroll = reroll;
  result.Roll = rng_.Draw() + 1;
  if (forcedSuccess_) {
    // Only a face of the other outcome is replaced, so a taken outcome that
    // the draw produces anyway leaves the roll as drawn.
    if ((result.Roll + bonus >= dc) != *forcedSuccess_) {
      // With bonus 2 and DC 15, a forced success that drew 7 becomes 13, total 15; a forced
      // failure that drew 18 becomes 12, total 14. Where no face fits, the drawn one stays.
      const auto face =
          *forcedSuccess_ ? LowestSucceedingFace(bonus, dc) : HighestFailingFace(bonus, dc);
      if (face) result.Roll = *face;
    }
    forcedSuccess_.reset();
  }
  result.Total = result.Roll + bonus;
  result.Success = result.Total >= dc;
  if (reroll >= kGuaranteedReroll && !result.Success) {
    // dc - bonus clamped to 1..20, computed without overflowing for huge DCs.
    std::int64_t required = 20;
    if (dc <= bonus + 1) {
      required = 1;
    } else if (dc < bonus + 20) {
      required = dc - bonus;
    }
    // With bonus 0 and DC 30 the face and the total both become 20, still below the DC, so Success
    // is set outright rather than computed.
    if (result.Roll < required) {
      result.Roll = required;
      result.Total = required + bonus;
    }
    result.Success = true;
    result.Guaranteed = true;
  }
  return result;
}

std::optional<std::int64_t> LowestSucceedingFace(std::int64_t modifier, std::int64_t dc) {
  // Compared without forming dc - modifier, which overflows for huge DCs.
  if (dc <= modifier + 1) return 1;
  if (dc <= modifier + 20) return dc - modifier;
  return std::nullopt;
}

// With modifier 2, DC 3 is met even by face 1, so nothing fails; DC 4 gives 1, DC 22 gives 19, and
// from 23 on even 20 fails.
std::optional<std::int64_t> HighestFailingFace(std::int64_t modifier, std::int64_t dc) {
  if (dc > modifier + 20) return 20;
  if (dc >= modifier + 2) return dc - modifier - 1;
  return std::nullopt;
}

void LiveAccount::settleNaturalSuccess() {
  setSAN(SAN + 5);
  addXP(3);
}

void LiveAccount::settleInitialFail() {
  setSAN(SAN - 15);
  addXP(1);
}

void LiveAccount::settleSafe() { addXP(1); }

// Starts from the SAN before the choice, not the current one, so the 15 taken by settleInitialFail
// is undone as well.
void LiveAccount::settleRerollSuccess(std::int64_t san_before_choice) {
  setSAN(san_before_choice + 5);
  addXP(1);
}

// Points follow the levels crossed, so a jump of two gives 6. levelReminderFrom is written only
// while no reminder is pending, so one reminder can span several level-ups.
void LiveAccount::addXP(std::int64_t amount) {
  const std::int64_t old_level = Level;
  XP = SaturatingAdd(XP, amount);
  Level = LevelForXP(XP);
  if (Level > old_level) {
    UnspentAttributePoints += kPointsPerLevel * (Level - old_level);
    if (!levelReminderPending) levelReminderFrom = old_level;
    levelReminderPending = true;
  }
}

std::vector<std::string> LiveAccount::attributeNames() const {
  std::vector<std::string> names;
  names.reserve(Attributes.size());
  for (const auto& entry : Attributes) names.push_back(entry.first);  // std::map: byte order
  return names;
}

// Everything is parsed and checked before the first write, so a failure leaves the account as it
// was. The total is checked ahead of the caps, so overspending is reported when both apply.
Result<std::string> LiveAccount::allocate(std::string_view input) {
  const std::string_view trimmed = support::TrimSpace(input);
  if (trimmed.empty() || support::EqualFold(trimmed, "later") ||
      support::EqualFold(trimmed, "keep")) {
    return Cat("Kept ", UnspentAttributePoints, " unspent attribute point(s)");
  }
  std::string spaced(trimmed);
  std::replace(spaced.begin(), spaced.end(), ',', ' ');

  std::map<std::string, std::int64_t> planned;
  std::int64_t total = 0;
  for (const std::string_view field : Fields(spaced)) {
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos || support::TrimSpace(field.substr(0, equals)).empty()) {
      return Fail("allocate as ATTR=N, for example BOLD=2 SMART=1, or type later");
    }
    std::string name = NormalAttribute(field.substr(0, equals));
    auto amount = ParseNonNegativeInt(field.substr(equals + 1));
    if (!amount) return Fail(Cat(name, " must be a non-negative integer"));
    if (!Attributes.contains(name)) {
      return Fail(Cat("unknown attribute ", support::Quote(name),
                      "; visible attributes: ", support::Join(attributeNames(), ", ")));
    }
    // A name given twice adds up, so the cap is tested against the whole increase: bold=1,BOLD=1
    // plans 2.
    std::int64_t& increase = planned[name];
    increase = SaturatingAdd(increase, *amount);
    total = SaturatingAdd(total, *amount);
  }
  if (total > UnspentAttributePoints) {
    return Fail(Cat("allocation spends ", total, " points but only ", UnspentAttributePoints,
                    " are unspent"));
  }
  // The first attribute in byte order is named when several would pass the cap.
  for (const auto& [name, increase] : planned) {
    if (SaturatingAdd(Attributes.at(name), increase) > kAttributeCap) {
      return Fail(Cat(name, " would exceed the attribute cap ", kAttributeCap));
    }
  }
  // Checked above: no sum passes the cap.
  for (const auto& [name, increase] : planned) Attributes.Set(name, Attributes.at(name) + increase);
  UnspentAttributePoints -= total;
  return Cat("Allocated ", total, " point(s); ", UnspentAttributePoints, " remain");
}

void LiveAccount::spend(std::string_view reason, std::int64_t amount, std::string_view episode_id,
                        std::string_view cursor) {
  MoonsSpent = SaturatingAdd(MoonsSpent, amount);
  Spends.push_back(
      Spend{std::string(reason), amount, std::string(episode_id), std::string(cursor)});
}

void LiveAccount::revive(std::string_view episode_id, std::string_view cursor) {
  spend("revive", kReviveCost, episode_id, cursor);
  SAN = SANMax;
}

// Values meet AccountSnapshot's fields by position, and several share a type, so reordering either
// side could compile and still swap them.
AccountSnapshot LiveAccount::snapshot() const {
  return AccountSnapshot{SAN,        SANMax, XP, Level, Attributes, UnspentAttributePoints,
                         MoonsSpent, Spends};
}

}  // namespace player
