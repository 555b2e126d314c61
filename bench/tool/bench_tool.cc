// Corpus generators and timers for scripts/bench.sh.
//
//   bench_tool source <bytes> <path>         a valid episode of about that size
//   bench_tool legacy <bytes> <path>         a source with a repair on many lines
//   bench_tool directory <count> <bytes> <dir>  that many sources of about that
//                                            size, a thousand to a folder
//   bench_tool story <bytes> <path>          EpisodeJSON for the player
//   bench_tool episodes <count> <path>       EpisodeJSON of that many short episodes
//   bench_tool session <dir> <stored>        a session with that many responses;
//                                            prints the response of the next step
//   bench_tool run <repeat> <cmd...>         median and best wall seconds, peak KiB
//   bench_tool run-new <repeat> <output> <cmd...>  the same, with the output
//                                            removed before each run, untimed:
//                                            the run without replacing a file
//   bench_tool first-output <repeat> <cmd...>  seconds from start to first byte
//   bench_tool session-step <repeat> <dir> <cmd...>  run, restoring session.json
//   bench_tool moments <story.json> <seconds>  moments per second in process
//   bench_tool read-json <path> <repeat>     median seconds to read and parse
//   bench_tool load-bundle <path> <repeat>   median and best seconds to read a
//                                            compiled story, decode it and
//                                            create its first player
//   bench_tool compile-in-process <dir> <repeat>  median seconds to compile a
//                                            directory in process: on every
//                                            core, reading its files; and on
//                                            one thread from its sources
//                                            already in memory
//
// Figures go to standard output as plain numbers separated by spaces. A
// child that fails or a corpus that cannot be written ends with status 1.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compilation/compile_path.h"
#include "compilation/compile_source.h"
#include "compilation/source_walk.h"
#include "emitter/asset_resolver.h"
#include "json/reader.h"
#include "json/writer.h"
#include "parser/sample_source.h"
#include "player/bundle.h"
#include "player/player.h"
#include "record/file_io.h"
#include "record/session_file.h"
#include "record/session_script_testing.h"
#include "support/strings.h"
#include "terminal/play_loop.h"

extern char** environ;

namespace {

using support::Cat;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(std::string_view message) {
  std::fprintf(stderr, "bench_tool: %.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(1);
}

void WriteOrDie(const std::string& path, std::string_view bytes) {
  if (auto written = record::WriteFileInPlace(path, bytes, 0644); !written) {
    Die(written.error().message());
  }
}

std::string ReadOrDie(const std::string& path) {
  auto bytes = record::ReadWholeFile(path);
  if (!bytes) Die(bytes.error().message());
  return *std::move(bytes);
}

// A source where roughly one line in five needs a repair (legacy spellings,
// casing, trailing white space, unquoted notes), as in the fixer benchmark.
std::string LegacyScene(std::size_t index) {
  const std::string id = std::to_string(index);
  return Cat("// scene ", id, "\n", "@bg set forest_", id, "\n", "@music theme_night\n",
             "&sfx door_creak\n",
             "NARRATOR: The path forks beneath the old oaks, and the lantern flickers.\n",
             "@Malia worried\n", "MALIA: We should have turned back at the bridge.   \n",
             "@MALIA: Do you hear that?\n", "YOU [whisper]: Keep your voice down {just in case}.\n",
             "@affection MALIA +1\n", "&choice {\n", "  @option left_", id,
             " brave \"Take the dark path\" {\n", "    @check { attr: courage dc: 12 }\n",
             "    @if check.success {\n", "      @signal FOUND_MAP_", id, "\n", "    }\n", "  }\n",
             "  @option right_", id, " safe \"Wait for morning\" {\n", "    @pause\n",
             "    @butterfly Malia remembers you waited\n", "  }\n", "}\n",
             "INNER_THOUGHT: Something moves between the trees.\n",
             "@cg moonrise \"The moon rises over the ridge.\"\n", "\n");
}

std::string LegacySource(std::size_t bytes) {
  std::string source = "@episode ep_bench {\n";
  for (std::size_t index = 0; source.size() < bytes; ++index) source += LegacyScene(index);
  return source + "@gate {\n  @next ep_next\n}\n}\n";
}

// One player episode of mixed content: lines, signals, an if, pauses, a safe
// and a brave choice.
std::string StoryEpisode(int index, bool last) {
  std::string steps;
  int id = 0;
  const auto next_id = [&](std::string_view tag) {
    return Cat(++id < 10 ? "000" : "00", id, "_", tag);
  };
  const auto add = [&](const std::string& step) {
    if (!steps.empty()) steps += ",\n";
    steps += step;
  };
  for (int block = 0; block < 4; ++block) {
    add(Cat(R"({"id":")", next_id("nar"), R"(","text":"The rain keeps falling, block )", block,
            R"(.","type":"narrator"})"));
    add(Cat(R"({"character":"ann","id":")", next_id("dlg"),
            R"(","text":"We should go before the lights go out.","type":"dialogue"})"));
    add(Cat(R"({"id":")", next_id("sig"),
            R"(","kind":"int","name":"trust","op":"+","type":"signal","value":1})"));
    add(Cat(
        R"({"condition":{"left":{"kind":"value","name":"trust"},"op":">=","right":{"kind":"literal","value":2},"type":"comparison"},"id":")",
        next_id("ctrl"), R"(","then":[{"id":")", next_id("nar"),
        R"(","text":"Ann trusts you.","type":"narrator"}],"type":"if"})"));
    add(Cat(R"({"id":")", next_id("pau"), R"(","type":"pause"})"));
  }
  add(Cat(
      R"({"id":")", next_id("ch"),
      R"(","options":[{"id":"stay","mode":"safe","text":"Stay"},{"check":{"attr":"bold","dc":12},"id":"climb","mode":"brave","text":"Climb"}],"type":"choice"})"));
  const std::string gate = last ? "null" : Cat(R"({"next":"ep:)", index + 1, "\"}");
  return Cat(R"({"branch_key":"ep","ds_contract_version":"4.0.0","ending":null,"episode_id":"ep:)",
             index, R"(","gate":)", gate, R"(,"seq":)", index, R"(,"steps":[)", steps,
             R"(],"title":"Episode )", index, "\"}");
}

std::string Story(std::size_t bytes) {
  const std::size_t count = bytes / (StoryEpisode(1, false).size() + 2) + 1;
  std::string document = "[";
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) document += ",\n";
    document += StoryEpisode(static_cast<int>(i), i == count);
  }
  return document + "]";
}

// Many short episodes, for the per-file cost of decompile: each one becomes
// a file of its own.
std::string ShortEpisodes(std::size_t count) {
  std::string document = "[";
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) document += ",\n";
    document += Cat(R"({"episode_id":"short:)", i, R"(","seq":)", i,
                    R"(,"steps":[{"id":"0001_nar","text":"Episode )", i,
                    R"( begins.","type":"narrator"}],"title":"Short )", i, "\"}");
  }
  return document + "]";
}

// A story that loops through one episode until a million rounds have passed,
// so a session can hold any number of responses and stay open.
constexpr std::string_view kLoopStory = R"({"branch_key":"loop","ds_contract_version":"4.0.0",
"ending":null,"episode_id":"loop:1","gate":{"else":{"next":"loop:1"},"end":"complete",
"if":{"left":{"kind":"value","name":"round"},"op":">=","right":{"kind":"literal","value":1000000},
"type":"comparison"}},"seq":1,"steps":[
{"id":"0001_sig","kind":"int","name":"round","op":"+","type":"signal","value":1},
{"id":"0002_nar","text":"Another round begins.","type":"narrator"},
{"id":"0003_pau","type":"pause"},
{"id":"0004_ch","options":[{"id":"wait","mode":"safe","steps":[{"id":"0005_you",
"text":"Patience.","type":"inner_thought"}],"text":"Wait it out"},{"check":{"attr":"bold","dc":13},
"id":"leap","mode":"brave","steps":[{"condition":{"result":"success","type":"check"},
"else":[{"id":"0008_nar","text":"You fall.","type":"narrator"}],"id":"0006_ctrl",
"then":[{"id":"0007_nar","text":"You land.","type":"narrator"}],"type":"if"}],
"text":"Leap the gap"}],"type":"choice"},
{"id":"0009_trk","prompt":"Swipe up","trick_type":"swipe","type":"trick"},
{"description":"Pick it","game_url":"","id":"0010_mg","name":"lock","type":"minigame"}],
"title":"Loop"})";

void MakeSession(const std::string& dir, std::size_t stored) {
  record::SessionFile session;
  session.Version = record::kSessionVersion;
  session.Address = "loop.json";
  session.Seed = 7;
  auto bundle = player::DecodeBundle(kLoopStory);
  if (!bundle) Die(bundle.error().message());
  auto player = player::NewWithConfig(std::make_shared<const player::Bundle>(*std::move(bundle)),
                                      "", session.Config());
  if (!player) Die(player.error().message());
  record::testing::StringWriter screen;
  record::testing::ScriptedReader reader(screen, stored + 1);
  // The reader closes its input after `stored + 1` lines; any other
  // ending means the story did not play as the fixture expects.
  if (auto played = terminal::Play(*player, reader, screen, nullptr);
      !played && !played.error().Is(support::ErrorId::kInputClosed)) {
    Die(played.error().message());
  }
  if (reader.responses.size() != stored + 1) Die("the loop story ended early");
  const std::string next = reader.responses.back();
  reader.responses.pop_back();
  session.Responses = std::move(reader.responses);
  if (auto saved = record::saveSession(dir, session, kLoopStory); !saved) {
    Die(saved.error().message());
  }
  std::printf("%s\n", next.c_str());
}

struct Child {
  pid_t pid = 0;
  int output = -1;  // read end of the pipe on stdout and stderr, or -1
};

// Starts argv with stdin from /dev/null and both output streams either into
// a pipe (pipe_output) or to /dev/null.
Child Spawn(const std::vector<std::string>& argv, bool pipe_output) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  Child child;
  int ends[2] = {-1, -1};
  if (pipe_output) {
    if (::pipe2(ends, O_CLOEXEC) != 0) Die("pipe");
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const int spawned =
      ::posix_spawnp(&child.pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_output) {
    ::close(ends[1]);
    child.output = ends[0];
  }
  if (spawned != 0) Die(Cat("cannot start ", argv[0]));
  return child;
}

long WaitOrDie(const Child& child, const std::vector<std::string>& argv) {
  int status = 0;
  rusage usage{};
  if (::wait4(child.pid, &status, 0, &usage) != child.pid) Die("wait");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Die(Cat(support::Join(argv, " "), " failed"));
  }
  return usage.ru_maxrss;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times whole runs. restore, when given, puts a file back before each run.
// Times the command; before each run, untimed, prepare sets the scene.
void TimeRuns(int repeat, const std::vector<std::string>& argv,
              const std::function<void()>& prepare) {
  std::vector<double> times;
  long peak = 0;
  for (int run = 0; run < repeat; ++run) {
    if (prepare) prepare();
    const auto start = Clock::now();
    const Child child = Spawn(argv, false);
    const long rss = WaitOrDie(child, argv);
    times.push_back(Seconds(Clock::now() - start));
    peak = std::max(peak, rss);
  }
  std::printf("%.6f %.6f %ld\n", Median(times), *std::min_element(times.begin(), times.end()),
              peak);
}

void TimeFirstOutput(int repeat, const std::vector<std::string>& argv) {
  std::vector<double> times;
  for (int run = 0; run < repeat; ++run) {
    const auto start = Clock::now();
    const Child child = Spawn(argv, true);
    char buffer[4096];
    bool first = true;
    for (;;) {
      const ssize_t count = ::read(child.output, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      if (first) times.push_back(Seconds(Clock::now() - start));
      first = false;
    }
    ::close(child.output);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    if (first) Die(Cat(argv[0], " wrote nothing"));
  }
  std::printf("%.6f %.6f\n", Median(times), *std::min_element(times.begin(), times.end()));
}

std::string Response(const player::Moment& moment) {
  switch (moment.Kind) {
    case player::MomentKind::kChoice:
      return "1";
    case player::MomentKind::kCheck:
      return moment.Check->Success || moment.Check->Reroll >= 2 ? "accept" : "reroll";
    case player::MomentKind::kDead:
      return "revive";
    case player::MomentKind::kLevelUp:
      return "later";
    default:
      return "";
  }
}

void Moments(const std::string& path, double seconds) {
  const std::string document = ReadOrDie(path);
  auto decoded = player::DecodeBundle(document);
  if (!decoded) Die(decoded.error().message());
  const auto bundle = std::make_shared<const player::Bundle>(*std::move(decoded));
  std::int64_t moments = 0;
  const auto start = Clock::now();
  while (Seconds(Clock::now() - start) < seconds) {
    auto player = player::NewWithConfig(bundle, "", player::Config{});
    if (!player) Die(player.error().message());
    while (!player->Done()) {
      auto moment = player->Advance();
      if (!moment) Die(moment.error().message());
      ++moments;
      if (moment->Kind == player::MomentKind::kEnd) break;
      if (auto responded = player->Respond(Response(*moment)); !responded) {
        Die(responded.error().message());
      }
    }
  }
  const double elapsed = Seconds(Clock::now() - start);
  std::printf("%.0f %lld\n", static_cast<double>(moments) / elapsed,
              static_cast<long long>(moments));
}

void ReadJson(const std::string& path, int repeat) {
  std::vector<double> times;
  for (int run = 0; run < repeat; ++run) {
    const auto start = Clock::now();
    const std::string bytes = ReadOrDie(path);
    auto document = json::Document::Parse(bytes);
    if (!document) Die(document.error().message());
    times.push_back(Seconds(Clock::now() - start));
  }
  std::printf("%.6f %.6f\n", Median(times), *std::min_element(times.begin(), times.end()));
}

void LoadBundle(const std::string& path, int repeat) {
  std::vector<double> times;
  for (int run = 0; run < repeat; ++run) {
    const auto start = Clock::now();
    std::string bytes = ReadOrDie(path);
    auto decoded = player::DecodeOwnedBundle(std::move(bytes));
    if (!decoded) Die(decoded.error().message());
    auto player = player::NewWithConfig(std::make_shared<const player::Bundle>(*std::move(decoded)),
                                        "", player::Config{});
    if (!player) Die(player.error().message());
    times.push_back(Seconds(Clock::now() - start));
  }
  std::printf("%.6f %.6f\n", Median(times), *std::min_element(times.begin(), times.end()));
}

// Keeps the text in one buffer across runs, as a long-running process
// (a script engine with its heap) would: each run pays for producing the
// text, not for mapping fresh memory to grow it into.
class KeptTextSink final : public json::Sink {
 public:
  explicit KeptTextSink(std::string& text) : text_(text) { text_.clear(); }
  void Take(std::string& text) override {
    text_ += text;
    text.clear();
  }
  void Gather(std::span<const std::string_view> pieces) override {
    for (const std::string_view piece : pieces) text_ += piece;
  }

 private:
  std::string& text_;
};

// A directory compiled in process, two ways, each giving the bytes of
// `dsc compile <dir>` in memory: as the command does it, on every core with
// its files read (the page cache holds them); and on one thread from the
// sources already read into memory, each compiled and its document joined
// into the array, the work of a compiler handed one string and returning
// one. Neither counts process start-up or writing the result out.
void CompileInProcess(const std::string& directory, int repeat) {
  const emitter::NoopResolver resolver;
  std::vector<std::string> sources;
  auto walked =
      compilation::WalkSources(directory, [&](const std::string& path) -> support::Status {
        sources.push_back(ReadOrDie(path));
        return {};
      });
  if (!walked) Die(walked.error().message());
  if (sources.empty()) Die(Cat("no sources under ", directory));

  std::vector<double> all_cores;
  std::vector<double> one_thread;
  std::string directory_text;
  std::string joined_text;
  for (int run = 0; run < repeat; ++run) {
    auto start = Clock::now();
    KeptTextSink directory_sink(directory_text);
    const compilation::StreamOutcome compiled = compilation::CompilePathTo(
        directory, resolver, 0, directory_sink, compilation::Delivery::kAsReady);
    all_cores.push_back(Seconds(Clock::now() - start));
    if (!compiled.Compiled) Die(compiled.Compiled.error().message());

    start = Clock::now();
    KeptTextSink joined(joined_text);
    std::string separator = "[\n  ";
    for (const std::string& source : sources) {
      joined.Take(separator);
      separator = ",\n  ";
      const compilation::SourceOutcome outcome = compilation::CompileSource(
          source, resolver, compilation::Emission::kWhenValid, 1, &joined);
      if (!outcome.Compiled()) Die("a source did not compile");
    }
    std::string end = "\n]";
    joined.Take(end);
    one_thread.push_back(Seconds(Clock::now() - start));
    if (joined_text != directory_text) Die("the two ways gave different documents");
  }
  std::printf("%.6f %.6f\n", Median(all_cores), Median(one_thread));
}

std::size_t Count(const char* text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') Die(Cat("not a count: ", text));
  return static_cast<std::size_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto need = [&](std::size_t count) {
    if (args.size() < count) Die("missing arguments; see the comment at the top of bench_tool.cc");
  };
  need(1);
  const std::string& command = args[0];
  if (command == "source") {
    need(3);
    WriteOrDie(args[2], parser::GenerateSampleSource(Count(args[1].c_str())));
  } else if (command == "legacy") {
    need(3);
    WriteOrDie(args[2], LegacySource(Count(args[1].c_str())));
  } else if (command == "directory") {
    need(4);
    const std::size_t count = Count(args[1].c_str());
    const std::string source = parser::GenerateSampleSource(Count(args[2].c_str()));
    constexpr std::size_t kFilesPerFolder = 1000;  // a directory compile walks nested folders
    for (std::size_t i = 0; i < count; ++i) {
      const std::string folder = Cat(args[3], "/part", 100 + i / kFilesPerFolder);
      if (i % kFilesPerFolder == 0 && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        Die(Cat("cannot create ", folder));
      }
      WriteOrDie(Cat(folder, "/episode", 100000 + i, ".ds"), source);
    }
  } else if (command == "story") {
    need(3);
    WriteOrDie(args[2], Story(Count(args[1].c_str())));
  } else if (command == "episodes") {
    need(3);
    WriteOrDie(args[2], ShortEpisodes(Count(args[1].c_str())));
  } else if (command == "session") {
    need(3);
    MakeSession(args[1], Count(args[2].c_str()));
  } else if (command == "run") {
    need(3);
    TimeRuns(static_cast<int>(Count(args[1].c_str())), {args.begin() + 2, args.end()}, {});
  } else if (command == "run-new") {
    need(4);
    const std::string output = args[2];
    TimeRuns(static_cast<int>(Count(args[1].c_str())), {args.begin() + 3, args.end()}, [&] {
      if (::unlink(output.c_str()) != 0 && errno != ENOENT) Die(Cat("remove ", output));
    });
  } else if (command == "first-output") {
    need(3);
    TimeFirstOutput(static_cast<int>(Count(args[1].c_str())), {args.begin() + 2, args.end()});
  } else if (command == "session-step") {
    need(4);
    const std::string path = record::sessionPath(args[2]);
    const std::string saved = ReadOrDie(path);
    TimeRuns(static_cast<int>(Count(args[1].c_str())), {args.begin() + 3, args.end()},
             [&] { WriteOrDie(path, saved); });
  } else if (command == "moments") {
    need(3);
    Moments(args[1], std::strtod(args[2].c_str(), nullptr));
  } else if (command == "read-json") {
    need(3);
    ReadJson(args[1], static_cast<int>(Count(args[2].c_str())));
  } else if (command == "load-bundle") {
    need(3);
    LoadBundle(args[1], static_cast<int>(Count(args[2].c_str())));
  } else if (command == "compile-in-process") {
    need(3);
    CompileInProcess(args[1], static_cast<int>(Count(args[2].c_str())));
  } else {
    Die(Cat("unknown command ", command));
  }
  return 0;
}
