// Decompile throughput on a generated story of about 10 MB of EpisodeJSON,
// written in the emitter's layout and mixing every step family: lines,
// asset steps with URLs, concurrent groups, choices with checks, else-if
// chains and gates.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "decompiler/decompiler.h"
#include "json/writer.h"

namespace {

constexpr std::size_t kTargetBytes = 10 * 1024 * 1024;
// writeEpisode advances by 10 per block, so this gives 40 calls of writeBlock in each episode.
constexpr int kStepsPerEpisode = 400;

class StoryBuilder {
 public:
  std::string build() {
    writer_.BeginArray();
    // The size is tested only between episodes, so the text passes the target by about one episode
    // at most and never stops in the middle of one.
    for (int episode = 1; writer_.str().size() < kTargetBytes; ++episode) writeEpisode(episode);
    writer_.EndArray();
    return writer_.Take();
  }

 private:
  // Numbers are given out in the order the ids are written, so the first step of an episode is
  // "0001_bg". Moving an id call before or after nested steps changes the numbers of both.
  void id(std::string_view tag) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d_", ++counter_);
    field("id", std::string(text) + std::string(tag));
  }
  void field(std::string_view key, std::string_view value) {
    writer_.Key(key);
    writer_.String(value);
  }
  // Writes a complete step object: the id first, then the given fields in order, then the type.
  // The fields are views, some of them into strings built in the call expression. Those strings
  // live only until the call is over, so the views must not be stored.
  void step(std::string_view type, std::string_view tag,
            std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
    writer_.BeginObject();
    id(tag);
    for (const auto& [key, value] : fields) field(key, value);
    field("type", type);
    writer_.EndObject();
  }
  // Writes a whole object, so within another object a Key call has to come first, as for "if" and
  // "left".
  void flag(std::string_view name) {
    writer_.BeginObject();
    field("name", name);
    field("type", "flag");
    writer_.EndObject();
  }

  void writeEpisode(int number) {
    // Ids start again at 0001 in each episode. A block takes twelve of them, so the last one is
    // 0480.
    counter_ = 0;
    const std::string episode_id = "main:" + std::to_string(number);
    writer_.BeginObject();
    field("branch_key", "main");
    field("ds_contract_version", "4.0.0");
    writer_.Key("ending");
    writer_.Null();
    field("episode_id", episode_id);
    writer_.Key("gate");
    writer_.BeginObject();
    writer_.Key("else");
    writer_.BeginObject();
    field("end", "complete");
    writer_.EndObject();
    writer_.Key("if");
    flag("MET");
    field("next", "main:" + std::to_string(number + 1));
    writer_.EndObject();
    writer_.Key("seq");
    writer_.Int(number);
    writer_.Key("steps");
    writer_.BeginArray();
    for (int i = 0; i < kStepsPerEpisode; i += 10) writeBlock(i);
    writer_.EndArray();
    // The inner quotes must be escaped in JSON, so the input also holds strings that need
    // unescaping.
    field("title", "Episode \"" + std::to_string(number) + "\" & more");
    writer_.EndObject();
  }

  // Ten steps of mixed kinds.
  void writeBlock(int i) {
    // With i at 0, 10, 20, 30, 40 the suffix is 0, 10, 20, 30, 3. The first 37 blocks of an
    // episode get different names, and the last three repeat 0, 10 and 20.
    const std::string n = std::to_string(i % 37);
    writer_.BeginArray();
    step("bg", "bg",
         {{"name", "room_" + n},
          {"transition", "fade"},
          {"url", "https://cdn.example.com/story/bg/room_" + n + ".png"}});
    step("music", "mus",
         {{"name", "theme_" + n},
          {"url", "https://cdn.example.com/story/music/theme_" + n + ".mp3"}});
    writer_.EndArray();
    step("narrator", "nar",
         {{"text", "The corridor stretches on, lamps humming in the dark; line " + n + "."}});
    step("dialogue", "dlg", {{"character", "mia"}, {"text", "We should not be here, you know."}});
    step("char_show", "char",
         {{"character", "mia"},
          {"look", "worried_" + n},
          {"url", "https://cdn.example.com/story/characters/mia/worried_" + n + ".png"}});
    step("inner_thought", "you", {{"text", "She is right, but I cannot turn back now."}});
    step("cg_show", "cg",
         {{"content", "Two figures under a single \"umbrella\"."},
          {"name", "umbrella_" + n},
          {"url", "https://cdn.example.com/story/cg/umbrella_" + n + ".jpg"}});

    writer_.BeginObject();
    id("ch");
    writer_.Key("options");
    writer_.BeginArray();
    writer_.BeginObject();
    writer_.Key("check");
    writer_.BeginObject();
    field("attr", "courage");
    writer_.Key("dc");
    writer_.Int(12);
    writer_.EndObject();
    field("id", "brave_" + n);
    field("mode", "brave");
    writer_.Key("steps");
    writer_.BeginArray();
    step("affection", "aff", {});
    writer_.EndArray();
    field("text", "Open the door");
    writer_.EndObject();
    writer_.BeginObject();
    field("id", "safe_" + n);
    field("mode", "safe");
    field("text", "Walk away");
    writer_.EndObject();
    writer_.EndArray();
    field("type", "choice");
    writer_.EndObject();

    writer_.BeginObject();
    writer_.Key("condition");
    writer_.BeginObject();
    writer_.Key("left");
    flag("MET");
    field("op", "&&");
    writer_.Key("right");
    writer_.BeginObject();
    writer_.Key("left");
    writer_.BeginObject();
    field("kind", "value");
    field("name", "TRUST");
    writer_.EndObject();
    field("op", ">=");
    writer_.Key("right");
    writer_.BeginObject();
    field("kind", "literal");
    writer_.Key("value");
    writer_.Int(3);
    writer_.EndObject();
    field("type", "comparison");
    writer_.EndObject();
    field("type", "compound");
    writer_.EndObject();
    // The else value is itself an if object, without an id, which makes the else-if chain. It is
    // written before id("ctrl"), so in the first block its sfx step is 0010, the enclosing if 0011
    // and the signal step 0012.
    writer_.Key("else");
    writer_.BeginObject();
    writer_.Key("condition");
    flag("LEFT");
    writer_.Key("then");
    writer_.BeginArray();
    step("sfx", "sfx", {{"name", "door"}, {"url", "https://cdn.example.com/story/sfx/door.ogg"}});
    writer_.EndArray();
    field("type", "if");
    writer_.EndObject();
    id("ctrl");
    writer_.Key("then");
    writer_.BeginArray();
    step("signal", "sig", {{"event", "OPENED_DOOR"}, {"kind", "mark"}});
    writer_.EndArray();
    field("type", "if");
    writer_.EndObject();
  }

  json::Writer writer_;
  int counter_ = 0;
};

const std::string& story() {
  static const std::string text = StoryBuilder().build();
  return text;
}

void BM_Decompile(benchmark::State& state) {
  const std::string& data = story();
  for (auto _ : state) {
    auto result = decompiler::Decompile(data);
    if (!result) {
      state.SkipWithError(result.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(result->Episodes.data());
  }
  // Throughput is counted in bytes of JSON read, not of script produced.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size()));
  state.counters["input_MB"] = static_cast<double>(data.size()) / 1e6;
}
BENCHMARK(BM_Decompile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
