#include "record/receipt.h"

#include "record/atomic_file.h"

namespace record {

namespace {

void writeStrings(json::Writer& writer, const std::optional<std::vector<std::string>>& list) {
  if (!list) return writer.Null();
  writer.BeginArray();
  for (const std::string& text : *list) writer.String(text);
  writer.EndArray();
}

void writeTransitions(json::Writer& writer,
                      const std::optional<std::vector<player::EpisodeTransition>>& list) {
  if (!list) return writer.Null();
  writer.BeginArray();
  for (const player::EpisodeTransition& transition : *list) {
    writer.BeginObject();
    writer.StringMember("from", transition.From);
    writer.StringMember("to", transition.To);
    writer.EndObject();
  }
  writer.EndArray();
}

void writeChoices(json::Writer& writer,
                  const std::optional<std::vector<player::ChoiceRecord>>& list) {
  if (!list) return writer.Null();
  writer.BeginArray();
  for (const player::ChoiceRecord& choice : *list) {
    writer.BeginObject();
    writer.StringMember("episode_id", choice.EpisodeID);
    writer.StringMember("option_id", choice.OptionID);
    writer.StringMember("result", choice.Result);
    writer.EndObject();
  }
  writer.EndArray();
}

}  // namespace

bool isLocalContinuityPass(const player::ExperienceSnapshot& experience) {
  return experience.Terminal.Status == player::kStatusCompleted &&
         experience.VisitedEpisodeIDs.size() >= 2 && !experience.Transitions.empty();
}

receiptFinalStats finalStatsOf(const player::AccountSnapshot& account) {
  return receiptFinalStats{
      .SAN = account.SAN,
      .SANMax = account.SANMax,
      .XP = account.XP,
      .Level = account.Level,
      .UnspentAttributePoints = account.UnspentAttributePoints,
      .MoonsSpent = account.MoonsSpent,
      .SpendCount = static_cast<std::int64_t>(account.Spends.size()),
  };
}

std::string_view statusForRunError(const support::Error& run_error) {
  if (run_error.Is(support::ErrorId::kInputClosed) ||
      run_error.Is(support::ErrorId::kPlaythroughStopped) ||
      run_error.Is(support::ErrorId::kInterrupted)) {
    return kStatusAborted;
  }
  return kStatusFailed;
}

playReceipt newPlayReceipt(std::int64_t seed,
                           const std::optional<player::ExperienceSnapshot>& experience,
                           const support::Error* run_error) {
  playReceipt receipt;
  receipt.Consumer = consumerIdentity();
  receipt.Seed = seed;
  receipt.Transitions.emplace();
  receipt.Choices.emplace();
  receipt.Terminal.Status = kStatusFailed;
  if (experience) {
    receipt.VisitedEpisodeIDs = nullWhenEmpty(experience->VisitedEpisodeIDs);
    receipt.Transitions = nullWhenEmpty(experience->Transitions);
    receipt.Choices = nullWhenEmpty(experience->Choices);
    receipt.Terminal = experience->Terminal;
    receipt.FinalStats = finalStatsOf(experience->FinalAccount);
  }
  if (run_error != nullptr) {
    receipt.Terminal.Status = statusForRunError(*run_error);
  } else if (experience && isLocalContinuityPass(*experience)) {
    receipt.Acceptance = kAcceptanceContinuityPass;
  }
  return receipt;
}

void writeJSON(json::Writer& writer, const receiptConsumer& consumer) {
  writer.BeginObject();
  writer.StringMember("version", consumer.Version);
  writer.StringMember("commit", consumer.Commit);
  writer.EndObject();
}

void writeJSON(json::Writer& writer, const receiptFinalStats& stats) {
  writer.BeginObject();
  writer.IntMember("san", stats.SAN);
  writer.IntMember("san_max", stats.SANMax);
  writer.IntMember("xp", stats.XP);
  writer.IntMember("level", stats.Level);
  writer.IntMember("unspent_attribute_points", stats.UnspentAttributePoints);
  writer.IntMember("moons_spent", stats.MoonsSpent);
  writer.IntMember("spend_count", stats.SpendCount);
  writer.EndObject();
}

void writeJSON(json::Writer& writer, const player::TerminalExperience& terminal) {
  writer.BeginObject();
  writer.StringMember("status", terminal.Status);
  writer.OptionalStringMember("episode_id", terminal.EpisodeID);
  writer.OptionalStringMember("end_type", terminal.EndType);
  writer.OptionalStringMember("next", terminal.Next);
  writer.EndObject();
}

void writeJSON(json::Writer& writer, const playReceipt& receipt) {
  writer.BeginObject();
  writer.IntMember("schema_version", receipt.SchemaVersion);
  writer.Key("consumer");
  writeJSON(writer, receipt.Consumer);
  writer.StringMember("source_kind", receipt.SourceKind);
  writer.StringMember("acceptance", receipt.Acceptance);
  writer.IntMember("seed", receipt.Seed);
  writer.Key("visited_episode_ids");
  writeStrings(writer, receipt.VisitedEpisodeIDs);
  writer.Key("transitions");
  writeTransitions(writer, receipt.Transitions);
  writer.Key("choices");
  writeChoices(writer, receipt.Choices);
  writer.Key("terminal");
  writeJSON(writer, receipt.Terminal);
  writer.Key("final_stats");
  writeJSON(writer, receipt.FinalStats);
  writer.EndObject();
}

support::Status writePlayReceipt(const std::string& path, const playReceipt& receipt) {
  return writeAtomicJSON(path, receipt);
}

}  // namespace record
