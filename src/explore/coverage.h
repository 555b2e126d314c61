// Everything a story holds that a reader can reach: every step object, every
// option of every choice and every side of every if that has content, found
// by one scan of the bundle; and the marks of what a search reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "explore/explore.h"
#include "json/reader.h"
#include "player/bundle.h"
#include "player/search.h"

namespace explore {

using NodeKey = std::pair<const void*, std::uint32_t>;

struct NodeKeyHash {
  std::size_t operator()(const NodeKey& key) const {
    return std::hash<const void*>()(key.first) * 31 + key.second;
  }
};

struct Item {
  std::size_t episode = 0;  // position in the bundle's order
  std::string stepID;       // the step's id; "#n" for a step without one
  ItemKind kind = ItemKind::kStep;
  std::string optionID;
};

struct IfSides {
  std::int64_t thenItem = -1;  // -1: that side has no content
  std::int64_t elseItem = -1;
};

class CoverageTable {
 public:
  explicit CoverageTable(const player::Bundle& bundle);

  [[nodiscard]] const std::vector<Item>& Items() const { return items_; }
  [[nodiscard]] const std::vector<std::string>& Episodes() const { return episodes_; }
  [[nodiscard]] std::size_t EpisodeIndex(std::string_view episode_id) const;

  // The items a step taken reaches (itself and a phone step's messages);
  // empty for a node that is not an item (an else-if without id).
  [[nodiscard]] const std::vector<std::size_t>& ItemsOfStep(const json::Value& step) const;
  [[nodiscard]] IfSides SidesOf(const json::Value& if_step) const;
  // The item of a choice's option_index-th option; -1 when unknown.
  [[nodiscard]] std::int64_t OptionItem(const json::Value& choice, std::size_t option_index) const;
  // The label a step id stands under (the id, or "#n").
  [[nodiscard]] std::string LabelOf(const json::Value& step) const;

 private:
  std::vector<std::string> episodes_;
  std::unordered_map<std::string, std::size_t> episodeIndex_;
  std::vector<Item> items_;
  std::unordered_map<NodeKey, std::vector<std::size_t>, NodeKeyHash> stepItems_;
  std::unordered_map<NodeKey, IfSides, NodeKeyHash> sides_;
  std::unordered_map<NodeKey, std::size_t, NodeKeyHash> firstOption_;
  std::unordered_map<NodeKey, std::string, NodeKeyHash> labels_;
};

// Marks what a walk reached, one flag per item, and remembers the last step
// taken (at a choice moment: the choice). One per thread.
class CoverageMarks final : public player::WalkObserver {
 public:
  explicit CoverageMarks(const CoverageTable& table)
      : table_(&table), reached_(table.Items().size(), 0) {}

  void StepTaken(const json::Value& step) override;
  void BranchTaken(const json::Value& if_step, bool then_side) override;
  void Mark(std::int64_t item) {
    if (item >= 0) reached_[static_cast<std::size_t>(item)] = 1;
  }
  // Adds the marks of another walk.
  void Merge(const CoverageMarks& other);

  [[nodiscard]] const json::Value& LastStep() const { return lastStep_; }
  [[nodiscard]] bool Reached(std::size_t item) const { return reached_[item] != 0; }

 private:
  const CoverageTable* table_;
  std::vector<std::uint8_t> reached_;
  json::Value lastStep_;
};

// Fills the report's coverage counts, per episode and in total, and, when
// claims may be made, the unreached items and their findings.
void FillCoverage(const CoverageTable& table, const CoverageMarks& marks, bool claim_unreached,
                  Report& report);

}  // namespace explore
