// One `session step` on a session with N stored responses over a compiled
// story: in process (load, replay, respond, save, render) and as the whole
// program, started the way an editor starts it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "benchmark/benchmark.h"
#include "commands.h"
#include "player/bundle.h"
#include "player/player.h"
#include "record/file_io.h"
#include "record/session_file.h"
#include "record/session_script_testing.h"
#include "terminal/play_loop.h"

// Handed to posix_spawn below, so the child runs with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A session directory holding `stored` accepted responses, and the response
// the next step sends.
class SessionFixture {
 public:
  // Failures are kept in error_ rather than thrown by these steps, and the constructor then
  // returns early with next_ still empty. Callers must check error() before using the rest.
  explicit SessionFixture(std::size_t stored) {
    // The process id and the count keep concurrent runs and different sizes apart; anything left
    // under the same name is cleared first.
    dir_ = fs::temp_directory_path() /
           ("session_bench-" + std::to_string(::getpid()) + "-" + std::to_string(stored));
    fs::remove_all(dir_);
    auto story = record::ReadWholeFile(SESSION_LOOP_STORY);
    if (!story) {
      error_ = story.error().message();
      return;
    }
    // These fields must be set before Config() is called below: the player that produces the
    // responses is then configured from the same session that gets saved.
    session_.Version = record::kSessionVersion;
    session_.Address = "session_loop.json";
    session_.Seed = 7;
    auto bundle = player::DecodeBundle(*story);
    if (!bundle) {
      error_ = bundle.error().message();
      return;
    }
    auto player = player::NewWithConfig(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                        "", session_.Config());
    if (!player) {
      error_ = player.error().message();
      return;
    }
    record::testing::StringWriter screen;
    // One response more than is stored: for 250, the reader supplies 251, the last becomes next_
    // and the first 250 go into the session. For 0, the single response is next_ and the session
    // starts empty.
    record::testing::ScriptedReader reader(screen, stored + 1);
    // The reader closes its input after `stored + 1` lines; any other
    // ending means the fixture is not the session it claims to be.
    if (auto played = terminal::Play(*player, reader, screen, nullptr);
        !played && !played.error().Is(support::ErrorId::kInputClosed)) {
      error_ = played.error().message();
      return;
    }
    next_ = reader.responses.back();
    reader.responses.pop_back();
    session_.Responses = reader.responses;
    // Saves the session together with the story text. Reset later rewrites only the session file,
    // so this has to succeed first.
    if (auto saved = record::saveSession(dir_.string(), session_, *story); !saved) {
      error_ = saved.error().message();
    }
  }
  ~SessionFixture() { fs::remove_all(dir_); }

  // Puts back the record the step is measured on.
  bool Reset() { return record::saveSessionFile(dir_.string(), session_).has_value(); }

  std::string dir() const { return dir_.string(); }
  const std::string& next() const { return next_; }
  const std::string& error() const { return error_; }

 private:
  fs::path dir_;
  record::SessionFile session_;
  std::string next_;
  // Empty when the fixture is ready to use.
  std::string error_;
};

void BM_SessionStepInProcess(benchmark::State& state) {
  SessionFixture fixture(static_cast<std::size_t>(state.range(0)));
  if (!fixture.error().empty()) return state.SkipWithError(fixture.error().c_str());
  const std::vector<std::string> arguments = {"step", "--session-dir", fixture.dir(),
                                              fixture.next()};
  for (auto _ : state) {
    state.PauseTiming();
    // A step adds its response to the saved session, so without this each pass would replay a
    // longer one than the argument says. The rewrite is kept out of the timing.
    if (!fixture.Reset()) return state.SkipWithError("reset session");
    std::istringstream in;
    std::ostringstream out, err;
    state.ResumeTiming();
    if (auto stepped = talewick::RunSession(arguments, talewick::Streams{in, out, err}); !stepped) {
      return state.SkipWithError(stepped.error().message().c_str());
    }
  }
}
BENCHMARK(BM_SessionStepInProcess)
    ->Arg(0)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SessionStepProgram(benchmark::State& state) {
  SessionFixture fixture(static_cast<std::size_t>(state.range(0)));
  if (!fixture.error().empty()) return state.SkipWithError(fixture.error().c_str());
  // Named copy, because dir() returns a temporary and argv below keeps a pointer into the string
  // for the whole loop.
  const std::string dir = fixture.dir();
  std::string program = TALEWICK_EVAL_PATH;
  // posix_spawn takes pointers to non-const char, so the fixed words live in strings whose data()
  // can be passed.
  std::string session = "session", step = "step", flag = "--session-dir";
  std::string response = fixture.next();
  char* argv[] = {
      program.data(),  session.data(), step.data(), flag.data(), const_cast<char*>(dir.c_str()),
      response.data(), nullptr};
  for (auto _ : state) {
    state.PauseTiming();
    if (!fixture.Reset()) return state.SkipWithError("reset session");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 go to /dev/null, so the child's output neither mixes with the benchmark
    // report nor waits on a terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    state.ResumeTiming();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    int status = 0;
    // Waiting puts the child's whole run in the timed part. It is skipped after a failed spawn,
    // where child is still 0 and waitpid would wait for any child in the process group.
    if (spawned == 0) waitpid(child, &status, 0);
    state.PauseTiming();
    posix_spawn_file_actions_destroy(&actions);
    // The status is looked at only if the spawn succeeded. A child ended by a signal counts as
    // failed, as does a nonzero exit code.
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return state.SkipWithError("session step failed");
    }
    // The timer has to be running again here, since the next pass begins by pausing it.
    state.ResumeTiming();
  }
}
// Wall time is needed here: the work happens in the child, whose processor time is not part of
// this process's own.
BENCHMARK(BM_SessionStepProgram)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
