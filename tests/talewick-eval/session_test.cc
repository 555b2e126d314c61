// The session commands run as real programs on real session directories.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <thread>

#include "e2e.h"
#include "record/session_script_testing.h"
#include "support/strings.h"
#include "temp_dir.h"

namespace talewick_e2e {
namespace {

using test_support::TempDir;

// Episode with `pauses` pauses in a row and a fixed ending.
std::string PauseStory(int pauses) {
  std::string steps;
  for (int i = 1; i <= pauses; ++i) {
    if (i > 1) steps += ",";
    steps += support::Cat(R"({"id":"p)", i, R"(","type":"pause"})");
  }
  return support::Cat(R"({"episode_id":"ep:1","seq":1,"title":"Pauses","steps":[)", steps,
                      R"(],"gate":null,"ending":{"type":"complete"}})");
}

TEST(SessionCommandTest, ArgumentErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string want_error;
  };
  const Case cases[] = {
      {{"session"}, "usage: talewick-eval session <start|step|show> ..."},
      {{"session", "run"}, "unknown session command \"run\"; use start, step or show"},
      {{"session", "Start"}, "unknown session command \"Start\"; use start, step or show"},
      {{"session", "start"}, "--session-dir is required"},
      {{"session", "start", "branch.json"}, "--session-dir is required"},
      {{"session", "start", "--session-dir", "x"},
       "usage: talewick-eval session start --session-dir <dir> [flags] <path-or-url>"},
      {{"session", "start", "--session-dir", "x", "branch.json", "--seed", "1"},
       "usage: talewick-eval session start --session-dir <dir> [flags] <path-or-url>"},
      {{"session", "start", "--session-dir", "x", "--attr", "BOLD=25", "branch.json"},
       "invalid value \"BOLD=25\" for flag -attr: attribute BOLD must be an integer from 0 to "
       "24"},
      {{"session", "step", "1"}, "--session-dir is required"},
      {{"session", "step", "--session-dir", "x"},
       "usage: talewick-eval session step --session-dir <dir> <response>"},
      {{"session", "step", "--session-dir", "x", "1", "2"},
       "usage: talewick-eval session step --session-dir <dir> <response>"},
      {{"session", "step", "--session-dir", "x", "--format", "yaml", "1"},
       "invalid value \"yaml\" for flag -format: format must be text or json"},
      {{"session", "show"}, "--session-dir is required"},
      {{"session", "show", "--session-dir", "x", "1"},
       "usage: talewick-eval session show --session-dir <dir> [--format text|json]"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(support::Join(test.arguments, " "));
    const auto run = RunEval(test.arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    // Flag problems print the parser's own line and listing first.
    EXPECT_TRUE(run.err.ends_with("error: " + test.want_error + "\n")) << run.err;
  }
}

TEST(SessionCommandTest, StartWritesAFreshSessionAndShowsTheFirstMoment) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("nested/session");
  const auto run = RunEval({"session", "start", "--session-dir", dir, "branch.json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "Dusk Script Player (session) — future story content stays hidden until you reach "
            "it.\n"
            "Account — Moons ∞ · SAN 100/100 · XP 0 · LV1 · D20 seed 42\n"
            "\n=== ep:1 · The Ledge ===\n"
            "[Background: cliff (fade)]\n"
            "  url: https://cdn.example/cliff.png\n"
            "Wind pulls at your coat.\n"
            "MIA: Jump or wait?\n"
            "\n[CHOICE]\n"
            "  1. [wait] Wait for the rope\n"
            "  2. [leap] Leap across · brave bold 10 (+0) · DC12\n"
            "Choose by ID or number. Brave checks roll automatically.\n"
            "> choice: ");
  EXPECT_EQ(MustRead(dir + "/session.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"address\": \"branch.json\",\n"
            "  \"seed\": 42,\n"
            "  \"attributes\": {},\n"
            "  \"start\": \"\",\n"
            "  \"responses\": [],\n"
            "  \"ended\": false\n"
            "}");
  EXPECT_EQ(MustRead(dir + "/bundle.json"), ReadTestdata("branch.json"));
}

TEST(SessionCommandTest, StepsStoreResponsesUntrimmedAndEndTheSession) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  const auto start = RunEval({"session", "start", "--session-dir", dir, "--seed", "0x7", "--attr",
                              " bold = 14 ", "--start", "ep:1", "branch.json"});
  ASSERT_EQ(start.exit_code, 0) << start.err;

  const auto choose = RunEval({"session", "step", "--session-dir", dir, " wait "});
  EXPECT_EQ(choose.exit_code, 0) << choose.err;
  EXPECT_EQ(choose.out,
            "[Safe choice · XP +1 → 1 · LV1]\n"
            "\n[PAUSE]\n"
            "> press Enter to continue: ");
  const auto last = RunEval({"session", "step", "--session-dir", dir, ""});
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(last.out,
            "\n[END · BAD_ENDING]\n"
            "[ACCOUNT] SAN 100/100 · XP 1 · LV1 · unspent 0 · Moons spent 0 (balance ∞)\n");
  EXPECT_EQ(MustRead(dir + "/session.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"address\": \"branch.json\",\n"
            "  \"seed\": 7,\n"
            "  \"attributes\": {\n"
            "    \"bold\": 14\n"
            "  },\n"
            "  \"start\": \"ep:1\",\n"
            "  \"responses\": [\n"
            "    \" wait \",\n"
            "    \"\"\n"
            "  ],\n"
            "  \"ended\": true\n"
            "}");
  const std::string before = MustRead(dir + "/session.json");
  const auto again = RunEval({"session", "step", "--session-dir", dir, ""});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "error: session has already ended\n");
  EXPECT_EQ(MustRead(dir + "/session.json"), before);
}

TEST(SessionCommandTest, StoryWhoseFirstMomentIsTheEndStartsEnded) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  const auto start = RunEval({"session", "start", "--session-dir", dir, "ep2.json"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  EXPECT_TRUE(
      start.out.ends_with("[END · COMPLETE]\n"
                          "[ACCOUNT] SAN 100/100 · XP 0 · LV1 · unspent 0 · "
                          "Moons spent 0 (balance ∞)\n"))
      << start.out;
  EXPECT_NE(MustRead(dir + "/session.json").find("\"ended\": true"), std::string::npos);
  const auto step = RunEval({"session", "step", "--session-dir", dir, ""});
  EXPECT_EQ(step.exit_code, 1);
  EXPECT_EQ(step.err, "error: session has already ended\n");

  // A record that does not say so still ends where its replay finds the
  // player done, and is left as it was.
  std::string not_ended = MustRead(dir + "/session.json");
  not_ended.replace(not_ended.find("\"ended\": true"), 13, "\"ended\": false");
  ASSERT_TRUE(temp.Write("s/session.json", not_ended));
  const auto replayed = RunEval({"session", "step", "--session-dir", dir, ""});
  EXPECT_EQ(replayed.exit_code, 1);
  EXPECT_EQ(replayed.out, "");
  EXPECT_EQ(replayed.err, "error: session has already ended\n");
  EXPECT_EQ(MustRead(dir + "/session.json"), not_ended);
}

TEST(SessionCommandTest, RefusedResponseChangesNothing) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  ASSERT_EQ(RunEval({"session", "start", "--session-dir", dir, "branch.json"}).exit_code, 0);
  const std::string before = MustRead(dir + "/session.json");
  const auto refused = RunEval({"session", "step", "--session-dir", dir, "9"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "! option \"9\" is not visible here\n");
  EXPECT_EQ(refused.err, "error: option \"9\" is not visible here\n");
  EXPECT_EQ(MustRead(dir + "/session.json"), before);
}

TEST(SessionCommandTest, BrokenSessionDirectoriesAreReported) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  ASSERT_EQ(RunEval({"session", "start", "--session-dir", dir, "branch.json"}).exit_code, 0);
  ASSERT_EQ(RunEval({"session", "step", "--session-dir", dir, "wait"}).exit_code, 0);
  const std::string session = MustRead(dir + "/session.json");

  struct Case {
    std::string name;
    std::string session;  // written to session.json
    std::string bundle;   // written to bundle.json
    std::string want_error_prefix;
  };
  std::string version_two = session;
  version_two.replace(version_two.find("\"version\": 1"), 12, "\"version\": 2");
  const Case cases[] = {
      {"version 2", version_two, ReadTestdata("branch.json"), "unsupported session version 2"},
      {"not JSON", "{\"version\": 1,", ReadTestdata("branch.json"), "decode session: "},
      {"a different story", session, PauseStory(3),
       "session replay: invalid stored response 0 \"wait\": "},
      {"a shorter story", session, PauseStory(0),
       "session replay overran the story end at response 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(temp.Write("s/session.json", test.session));
    ASSERT_TRUE(temp.Write("s/bundle.json", test.bundle));
    const auto run = RunEval({"session", "step", "--session-dir", dir, ""});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, 7 + test.want_error_prefix.size()),
              "error: " + test.want_error_prefix)
        << run.err;
    EXPECT_EQ(MustRead(dir + "/session.json"), test.session);
  }

  // A directory without a session is refused and left as it was.
  for (const bool exists : {false, true}) {
    const std::string none = temp.Path(exists ? "empty" : "none");
    if (exists) std::filesystem::create_directory(none);
    const auto missing = RunEval({"session", "step", "--session-dir", none, ""});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "error: read session: open " + none + "/session.json: no such file or directory\n");
    EXPECT_EQ(std::filesystem::exists(none), exists);
    if (exists) {
      EXPECT_TRUE(std::filesystem::is_empty(none));
    }
  }
}

// A password in the address is used for fetching but never stored.
TEST(SessionCommandTest, StoredAddressNeverHoldsAPassword) {
  const std::string story = ReadTestdata("branch.json");
  httplib::Server server;
  server.Get("/branch.json", [&story](const httplib::Request&, httplib::Response& response) {
    response.set_content(story, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  const std::string address = support::Cat("http://ann:s3cret@127.0.0.1:", port, "/branch.json");
  const auto run = RunEval({"session", "start", "--session-dir", dir, address});
  server.stop();
  thread.join();
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string session = MustRead(dir + "/session.json");
  EXPECT_EQ(session.find("s3cret"), std::string::npos) << session;
  EXPECT_NE(session.find(
                support::Cat("\"address\": \"http://ann:xxxxx@127.0.0.1:", port, "/branch.json\"")),
            std::string::npos)
      << session;
  EXPECT_EQ(MustRead(dir + "/bundle.json"), story);
}

// The number of entries in the "responses" list of a session.json text.
std::size_t countResponses(const std::string& session) {
  const std::size_t begin = session.find("\"responses\": [");
  const std::size_t end = session.find("\n  ]", begin);
  if (begin == std::string::npos || end == std::string::npos) return 0;
  std::size_t count = 0;
  for (std::size_t at = session.find("\n    \"", begin); at < end;
       at = session.find("\n    \"", at + 1)) {
    ++count;
  }
  return count;
}

// Steps started together on one session run one after the other, so every
// response is kept.
TEST(SessionCommandTest, ConcurrentStepsNeverLoseAResponse) {
  constexpr int kRounds = 10;
  constexpr int kPerRound = 3;
  const std::string kAnswers[kPerRound] = {"", "c", "done"};  // each accepted at a pause
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  auto story = temp.Write("pauses.json", PauseStory(kRounds * kPerRound + 1));
  ASSERT_TRUE(story);
  ASSERT_EQ(RunEval({"session", "start", "--session-dir", dir, *story}).exit_code, 0);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<test_support::ProgramRun> runs(kPerRound);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPerRound; ++i) {
      threads.emplace_back([&, i] {
        runs[i] = RunEval({"session", "step", "--session-dir", dir, kAnswers[i]});
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& run : runs) EXPECT_EQ(run.exit_code, 0) << run.err;
  }
  const std::string session = MustRead(dir + "/session.json");
  EXPECT_EQ(countResponses(session), static_cast<std::size_t>(kRounds * kPerRound)) << session;
  EXPECT_NE(session.find("\"ended\": false"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// How many one-response processes the long session runs. Under the
// sanitizers most of a step's time is the instrumented program starting, so
// that build runs a shorter chain that still reaches every kind of moment
// (the first death comes at step 231). The in-process replay test still
// covers all 1,000 steps in every build, and at checkpoints up to step 999
// saves, reloads and replays the session and compares the whole player.
constexpr std::size_t kProcessSteps = kSanitized ? 250 : 1000;

// One response per process, replayed from scratch every time, shows exactly
// what one uninterrupted play shows for the same seed and input.
TEST(SessionCommandTest, LongScriptedSessionMatchesOneUninterruptedPlay) {
  constexpr std::size_t kSteps = kProcessSteps;
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  const std::vector<std::string> options = {"--seed", "20240229", "--attr", "bold=12"};

  std::vector<std::string> start = {"session", "start", "--session-dir", dir};
  start.insert(start.end(), options.begin(), options.end());
  start.push_back("session_loop.json");
  const auto started = RunEval(start);
  ASSERT_EQ(started.exit_code, 0) << started.err;
  const std::string session_banner =
      "Dusk Script Player (session) — future story content stays hidden until you reach it.\n"
      "Account — Moons ∞ · SAN 100/100 · XP 0 · LV1 · D20 seed 20240229\n";
  ASSERT_TRUE(started.out.starts_with(session_banner));
  std::string screen = started.out.substr(session_banner.size());

  std::vector<std::string> responses;
  std::string last_out = screen;
  for (std::size_t step = 0; step < kSteps; ++step) {
    responses.push_back(
        record::testing::ScriptedResponse(record::testing::LastPrompt(last_out), step));
    const auto run = RunEval({"session", "step", "--session-dir", dir, responses.back()});
    ASSERT_EQ(run.exit_code, 0) << "step " << step << ": " << run.err;
    screen += "\n" + run.out;
    last_out = run.out;
  }

  std::vector<std::string> play = {"play"};
  play.insert(play.end(), options.begin(), options.end());
  play.push_back("session_loop.json");
  const auto played = RunEval(play, support::Join(responses, "\n") + "\n");
  EXPECT_EQ(played.exit_code, 1);
  EXPECT_EQ(played.err, "error: input closed before the story ended\n");
  const std::string play_banner =
      "Dusk Script Player — future story content stays hidden until you reach it.\n"
      "Source — ad_hoc_bundle (local continuity evidence only).\n"
      "Account — Moons ∞ · SAN 100/100 · XP 0 · LV1 · D20 seed 20240229\n"
      "Type q only if you want to stop the playthrough.\n";
  ASSERT_TRUE(played.out.starts_with(play_banner));
  EXPECT_TRUE(played.out.substr(play_banner.size()) == screen)
      << "session and play diverge; first difference at byte "
      << std::mismatch(screen.begin(), screen.end(), played.out.begin() + play_banner.size(),
                       played.out.end())
                 .first -
             screen.begin();
  EXPECT_NE(screen.find("[DEAD · SAN 0]"), std::string::npos);
  EXPECT_NE(screen.find("[CHECK · REROLL"), std::string::npos);
  EXPECT_NE(screen.find("[LEVEL UP]"), std::string::npos);

  const std::string stored = MustRead(dir + "/session.json");
  EXPECT_NE(stored.find(support::Cat("\"responses\": [\n    \"", responses[0], "\"")),
            std::string::npos);
}

// Every file of a session directory with its bytes.
std::map<std::string, std::string> DirectoryFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = MustRead(entry.path().string());
  }
  return files;
}

TEST(SessionCommandTest, ShowPrintsTheWaitingMomentAgainAndWritesNothing) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  ASSERT_EQ(RunEval({"session", "start", "--session-dir", dir, "branch.json"}).exit_code, 0);
  const auto step = RunEval({"session", "step", "--session-dir", dir, "wait"});
  ASSERT_EQ(step.exit_code, 0) << step.err;
  const auto files = DirectoryFiles(dir);
  for (const std::string format : {"text", "json"}) {
    SCOPED_TRACE(format);
    const auto first = RunEval({"session", "show", "--session-dir", dir, "--format", format});
    const auto second = RunEval({"session", "show", "--session-dir", dir, "--format", format});
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(DirectoryFiles(dir), files);
  }
  // The text form is the step's own output: the lines queued before the
  // moment, its block and its prompt.
  EXPECT_EQ(RunEval({"session", "show", "--session-dir", dir}).out, step.out);
}

TEST(SessionCommandTest, JSONFormatReportsMomentsRefusalsAndTheEnd) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  const auto start =
      RunEval({"session", "start", "--session-dir", dir, "--format", "json", "branch.json"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  EXPECT_TRUE(
      start.out.starts_with("{\n  \"accepted\": true,\n  \"moment\": {\n"
                            "    \"kind\": \"choice\",\n"
                            "    \"episode_id\": \"ep:1\",\n"))
      << start.out;
  EXPECT_TRUE(start.out.ends_with("  \"done\": false\n}\n")) << start.out;
  // The banner is terminal text; the JSON form has none.
  EXPECT_EQ(start.out.find("Dusk Script Player"), std::string::npos);

  const std::string before = MustRead(dir + "/session.json");
  const auto refused = RunEval({"session", "step", "--session-dir", dir, "--format=json", "9"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: option \"9\" is not visible here\n");
  EXPECT_TRUE(
      refused.out.starts_with("{\n  \"accepted\": false,\n"
                              "  \"reason\": \"option \\\"9\\\" is not visible here\",\n"))
      << refused.out;
  // The moment still waiting, and what it takes, as at the start.
  const std::string waiting = start.out.substr(start.out.find("  \"moment\""));
  EXPECT_TRUE(refused.out.ends_with(waiting)) << refused.out;
  EXPECT_NE(refused.out.find("\"number\": 1,\n        \"id\": \"wait\""), std::string::npos);
  EXPECT_EQ(MustRead(dir + "/session.json"), before);

  ASSERT_EQ(RunEval({"session", "step", "--session-dir", dir, "--format", "json", "1"}).exit_code,
            0);
  const auto last = RunEval({"session", "step", "--session-dir", dir, "--format", "json", ""});
  ASSERT_EQ(last.exit_code, 0) << last.err;
  EXPECT_NE(last.out.find("    \"kind\": \"end\",\n"), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("  \"expects\": {\n    \"enter\": false\n  },\n"), std::string::npos)
      << last.out;
  EXPECT_TRUE(last.out.ends_with("  \"done\": true\n}\n")) << last.out;
}

// --episode adds documents as play does; the session keeps them all, so
// later steps cross into them.
TEST(SessionCommandTest, StartWithEpisodesKeepsEveryDocument) {
  const TempDir temp = MustTempDir();
  const std::string dir = temp.Path("s");
  const auto start =
      RunEval({"session", "start", "--session-dir", dir, "--episode", "ep2.json", "branch.json"});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  const std::string bundle = MustRead(dir + "/bundle.json");
  EXPECT_NE(bundle.find("\"episode_id\": \"ep:1\""), std::string::npos) << bundle;
  EXPECT_NE(bundle.find("\"episode_id\": \"ep:2\""), std::string::npos) << bundle;
  ASSERT_EQ(RunEval({"session", "step", "--session-dir", dir, "leap"}).exit_code, 0);
  const auto accept = RunEval({"session", "step", "--session-dir", dir, "accept"});
  ASSERT_EQ(accept.exit_code, 0) << accept.err;
  std::string shown = accept.out;
  for (int i = 0; i < 4 && shown.find("The Far Side") == std::string::npos; ++i) {
    const auto next = RunEval({"session", "step", "--session-dir", dir, ""});
    ASSERT_EQ(next.exit_code, 0) << next.err;
    shown += next.out;
  }
  EXPECT_NE(shown.find("=== ep:2 · The Far Side ==="), std::string::npos) << shown;

  // Two documents with the same episode are refused before anything is written.
  const std::string other = temp.Path("t");
  const auto twice = RunEval(
      {"session", "start", "--session-dir", other, "--episode", "branch.json", "branch.json"});
  EXPECT_EQ(twice.exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace talewick_e2e
