/*
 * Turns a story into a flat list of items to reach and measures a search against it. The table
 * scans the bundle once and indexes the items by the identity of the JSON node they came from.
 * During a walk the marks look up each step and branch there and set one flag per item, so table
 * and marks must describe the same loaded bundle. At the end the flags are added up into counts
 * per episode and in total, and the unset ones can become findings.
 */
#include "explore/coverage.h"

#include "support/strings.h"

namespace explore {
namespace {

// Has static lifetime because ItemsOfStep returns a reference to it for a step it does not know.
const std::vector<std::size_t> kNoItems;

std::string_view StringMember(const json::Value& object, std::string_view key) {
  const auto member = object.FindFold(key);
  return member && member->IsString() ? member->AsString() : std::string_view();
}

std::optional<json::Value> Member(const json::Value& object, std::string_view key) {
  return object.FindFold(key);
}

// One entry of the scan's explicit stack (hostile stories nest deeply).
struct Pending {
  json::Value value;
  std::size_t episode = 0;
  // Set for the single object in an if's else: an else-if without an id is
  // labelled after the if it continues.
  std::string elseOf;
};

}  // namespace

// Walks each episode depth first with an explicit stack, so nesting depth does not use up the call
// stack. Items are numbered in the order nodes are popped, which the reversed pushes below keep
// equal to reading order.
CoverageTable::CoverageTable(const player::Bundle& bundle) {
  for (const std::string& id : bundle.Order) {
    const std::size_t episode = episodes_.size();
    episodes_.push_back(id);
    episodeIndex_.emplace(id, episode);
    const player::Episode& body = bundle.Episodes.at(id);
    std::size_t unnamed = 0;

    std::vector<Pending> stack;
    const auto push_list = [&](const player::RawList& list) {
      for (std::size_t i = list.size(); i > 0; --i) stack.push_back({list[i - 1], episode, ""});
    };
    const auto push_array = [&](const std::optional<json::Value>& array) {
      if (array && array->IsArray()) push_list(player::RawList::OfArray(*array));
    };
    push_list(body.Steps);
    while (!stack.empty()) {
      // Moved out before the pop, so value stays valid while the branches below push onto the
      // stack and may reallocate it.
      Pending next = std::move(stack.back());
      stack.pop_back();
      const json::Value& value = next.value;
      if (value.IsArray()) {  // a concurrent group
        push_list(player::RawList::OfArray(value));
        continue;
      }
      if (!value.IsObject()) continue;
      const std::string_view type = StringMember(value, "type");
      const std::string_view id = StringMember(value, "id");
      std::string label;
      const bool else_if = !next.elseOf.empty() && type == "if" && id.empty();
      // An else-if without an id gets a label but no item of its own. Under an if labelled "#3" it
      // becomes "#3/else", and a further one below it "#3/else/else".
      if (else_if) {
        label = next.elseOf + "/else";
      } else if (!id.empty()) {
        label = std::string(id);
      } else {
        // The count restarts with each episode and is shared with messages that have no id, so
        // "#n" is unique only among the unnamed nodes of one episode.
        label = support::Cat("#", ++unnamed);
      }
      labels_.emplace(value.Identity(), label);
      // Creates the entry even for an else-if, whose list then stays empty and marks nothing when
      // the step is taken.
      std::vector<std::size_t>& reached_by = stepItems_[value.Identity()];
      if (!else_if) {
        reached_by.push_back(items_.size());
        items_.push_back(Item{episode, label, ItemKind::kStep, ""});
      }

      if (type == "if") {
        IfSides sides;
        const auto then_list = Member(value, "then");
        if (then_list && then_list->IsArray() && then_list->size() > 0) {
          sides.thenItem = static_cast<std::int64_t>(items_.size());
          items_.push_back(Item{episode, label, ItemKind::kThen, ""});
        }
        const auto else_value = Member(value, "else");
        // A single object counts as content whatever it holds, while an empty array does not; a
        // side without content keeps -1, which Mark ignores.
        const bool else_content = else_value && (else_value->IsObject() ||
                                                 (else_value->IsArray() && else_value->size() > 0));
        if (else_content) {
          sides.elseItem = static_cast<std::int64_t>(items_.size());
          items_.push_back(Item{episode, label, ItemKind::kElse, ""});
        }
        sides_.emplace(value.Identity(), sides);
        // Then before else, as the walk and the step numbering go.
        if (else_content) {
          if (else_value->IsArray()) {
            push_array(else_value);
          } else {
            stack.push_back({*else_value, episode, label});
          }
        }
        push_array(then_list);
      } else if (type == "choice") {
        const auto options = Member(value, "options");
        if (options && options->IsArray()) {
          // The options take consecutive items, so only the first is stored. If it is item 6, the
          // option at index 1 is item 7. An option that is not an object still gets an item, with
          // an empty id, or the later ones would shift.
          firstOption_.emplace(value.Identity(), items_.size());
          for (std::size_t i = 0; i < options->size(); ++i) {
            const json::Value option = (*options)[i];
            const std::string_view option_id =
                option.IsObject() ? StringMember(option, "id") : std::string_view();
            items_.push_back(Item{episode, label, ItemKind::kOption, std::string(option_id)});
          }
          // Pushed last option first, so the first option's steps are scanned first.
          for (std::size_t i = options->size(); i > 0; --i) {
            const json::Value option = (*options)[i - 1];
            if (option.IsObject()) push_array(Member(option, "steps"));
          }
        }
      } else if (type == "phone_show" || type == "text_message") {
        // Messages are shown with their phone step, not walked on their own.
        const auto messages = Member(value, "messages");
        if (messages && messages->IsArray()) {
          for (std::size_t i = 0; i < messages->size(); ++i) {
            const json::Value message = (*messages)[i];
            if (!message.IsObject()) continue;
            const std::string_view message_id = StringMember(message, "id");
            const std::string message_label =
                message_id.empty() ? support::Cat("#", ++unnamed) : std::string(message_id);
            // Filed under the phone step's identity, so taking that step marks its messages as
            // well.
            stepItems_[value.Identity()].push_back(items_.size());
            items_.push_back(Item{episode, message_label, ItemKind::kStep, ""});
          }
        }
      }
    }
  }
}

// An unknown id gives the number of episodes, one past the last valid index, so check the result
// before indexing with it.
std::size_t CoverageTable::EpisodeIndex(std::string_view episode_id) const {
  const auto found = episodeIndex_.find(std::string(episode_id));
  return found != episodeIndex_.end() ? found->second : episodes_.size();
}

const std::vector<std::size_t>& CoverageTable::ItemsOfStep(const json::Value& step) const {
  const auto found = stepItems_.find(step.Identity());
  return found != stepItems_.end() ? found->second : kNoItems;
}

IfSides CoverageTable::SidesOf(const json::Value& if_step) const {
  const auto found = sides_.find(if_step.Identity());
  return found != sides_.end() ? found->second : IfSides{};
}

// option_index must lie within the choice's own options; past them the sum can belong to a
// different step.
std::int64_t CoverageTable::OptionItem(const json::Value& choice, std::size_t option_index) const {
  const auto found = firstOption_.find(choice.Identity());
  if (found == firstOption_.end()) return -1;
  const std::size_t item = found->second + option_index;
  if (item >= items_.size() || items_[item].kind != ItemKind::kOption) return -1;
  return static_cast<std::int64_t>(item);
}

std::string CoverageTable::LabelOf(const json::Value& step) const {
  const auto found = labels_.find(step.Identity());
  return found != labels_.end() ? found->second : std::string();
}

// The step is remembered even when it has no items, since the searches read it back after an
// advance to learn which choice they stand at.
void CoverageMarks::StepTaken(const json::Value& step) {
  lastStep_ = step;
  for (const std::size_t item : table_->ItemsOfStep(step)) reached_[item] = 1;
}

void CoverageMarks::BranchTaken(const json::Value& if_step, bool then_side) {
  const IfSides sides = table_->SidesOf(if_step);
  Mark(then_side ? sides.thenItem : sides.elseItem);
}

// Both sets of marks must come from the same table, because flags are joined by item index.
void CoverageMarks::Merge(const CoverageMarks& other) {
  for (std::size_t i = 0; i < reached_.size(); ++i) reached_[i] |= other.reached_[i];
}

// Episode counts and totals start afresh, but unreached items and findings are appended to what
// the report already holds. Episodes are pushed in table order so that item.episode can index
// them.
void FillCoverage(const CoverageTable& table, const CoverageMarks& marks, bool claim_unreached,
                  Report& report) {
  report.episodes.clear();
  for (const std::string& id : table.Episodes()) report.episodes.push_back({id, Counts{}});
  report.total = Counts{};
  const std::vector<Item>& items = table.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const bool reached = marks.Reached(i);
    Counts& episode = report.episodes[item.episode].counts;
    const bool option = item.kind == ItemKind::kOption;
    // Sides of an if are not counted apart: their steps are.
    if (item.kind == ItemKind::kStep || option) {
      (option ? episode.optionsTotal : episode.stepsTotal) += 1;
      (option ? report.total.optionsTotal : report.total.stepsTotal) += 1;
      if (reached) {
        (option ? episode.optionsTaken : episode.stepsReached) += 1;
        (option ? report.total.optionsTaken : report.total.stepsReached) += 1;
      }
    }
    // Sides of an if are reported here although they are left out of the counts. An unreached
    // option with id "stay" gives "option stay is never reached".
    if (!reached && claim_unreached) {
      const std::string& episode_id = table.Episodes()[item.episode];
      report.unreached.push_back(Unreached{episode_id, item.stepID, item.kind, item.optionID});
      std::string what = std::string(ItemKindName(item.kind));
      if (option) what = support::Cat("option ", item.optionID);
      if (item.kind == ItemKind::kThen || item.kind == ItemKind::kElse) {
        what = support::Cat(ItemKindName(item.kind), " side");
      }
      report.findings.push_back(Finding{FindingKind::kUnreached, episode_id, item.stepID,
                                        support::Cat(what, " is never reached"), std::nullopt});
    }
  }
}

}  // namespace explore
