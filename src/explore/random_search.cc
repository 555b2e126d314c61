// Random mode: run i plays with the D20 seed seed+i and takes its decisions
// from a generator of its own seeded the same way.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "explore/search_internal.h"
#include "player/random.h"
#include "player/search.h"
#include "support/strings.h"

namespace explore {
namespace {

// The stream of the decision generator; the D20 generator uses another, so
// the two never draw the same numbers for one seed.
constexpr std::uint64_t kDecisionStream = 0x6578706c6f7265;  // "explore"

// Uniform runs are claimed by threads this many at a time: few enough to
// keep the threads evenly busy, enough that claiming costs nothing.
constexpr std::int64_t kChunkRuns = 16;

// The calling thread plays the first runs alone (see RunRandom): up to this
// many, and no more once this time has passed, so that on a story whose
// runs are long the other threads wait for one run only. Four runs decode
// nearly all that the sample story's runs read.
constexpr std::int64_t kLeadRuns = 16;
constexpr std::chrono::milliseconds kLeadTime{2};

// A thread that has finished its runs of a least-used batch waits for the
// others by yielding for up to this long before it sleeps: a batch is about
// a third of a millisecond of work for each of 8 threads, and waking
// sleeping threads at every batch cost a third of their runs per second.
constexpr std::chrono::microseconds kBatchSpinTime{100};

// A number from 0 to count - 1, uniformly (rejection sampling).
std::size_t Below(player::D20Generator& generator, std::size_t count) {
  const std::uint64_t range = std::uint64_t{1} << 32;
  const std::uint64_t limit = range - range % count;
  while (true) {
    const std::uint64_t value = generator.Next32();
    if (value < limit) return static_cast<std::size_t>(value % count);
  }
}

class Runner {
 public:
  Runner(const CoverageTable& table, const player::Player& fresh, const Options& options,
         const std::vector<std::int64_t>& use)
      : table_(table),
        fresh_(player::CopyForThread(fresh)),
        player_(fresh_),
        options_(options),
        use_(use),
        result_(table),
        delta_(table.Items().size(), 0) {}

  void Run(std::int64_t number);

  SearchResult& Result() { return result_; }
  std::vector<std::int64_t>& Delta() { return delta_; }

 private:
  std::size_t Choose(const player::Moment& moment, player::D20Generator& decisions);
  void Error(const player::Player& player, std::int64_t number, std::string message) {
    result_.tally
        .errors[{table_.EpisodeIndex(player::CurrentEpisodeID(player)), lastCursor_,
                 std::move(message)}]
        .Add(number, responses_);
  }

  const CoverageTable& table_;
  const player::Player fresh_;  // this runner's own, copied for every run
  // The run's player, assigned from fresh_ at its start: assigning keeps the
  // memory of the run before, where a new copy allocated all of it again.
  player::Player player_;
  const Options& options_;
  const std::vector<std::int64_t>& use_;  // options taken by earlier batches
  SearchResult result_;
  std::vector<std::int64_t> delta_;  // options taken in this batch
  std::vector<std::string> responses_;
  std::vector<std::pair<std::size_t, std::int64_t>> runUse_;  // taken in this run
  std::string lastCursor_;
};

std::size_t Runner::Choose(const player::Moment& moment, player::D20Generator& decisions) {
  const std::size_t count = moment.Step->Options.size();
  if (options_.policy == Policy::kUniform) return Below(decisions, count);
  // Least used: the earlier batches' counts plus this run's own.
  std::vector<std::size_t> least;
  std::int64_t fewest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t item = table_.OptionItem(result_.marks.LastStep(), i);
    std::int64_t used = 0;
    if (item >= 0) {
      used = use_[static_cast<std::size_t>(item)];
      for (const auto& [taken, times] : runUse_) {
        if (taken == static_cast<std::size_t>(item)) used += times;
      }
    }
    if (least.empty() || used < fewest) {
      least.assign(1, i);
      fewest = used;
    } else if (used == fewest) {
      least.push_back(i);
    }
  }
  return least[Below(decisions, least.size())];
}

// Counts the path of a run however the run ends.
class PathCount {
 public:
  PathCount(Tally& tally, const player::Player& player) : tally_(tally), player_(player) {}
  PathCount(const PathCount&) = delete;
  PathCount& operator=(const PathCount&) = delete;
  ~PathCount() {
    const player::ExperienceSnapshot experience = player_.Experience();
    std::vector<std::pair<std::string, std::string>> moves, chosen;
    for (const player::EpisodeTransition& move : experience.Transitions) {
      moves.emplace_back(move.From, move.To);
    }
    for (const player::ChoiceRecord& choice : experience.Choices) {
      chosen.emplace_back(choice.EpisodeID, choice.OptionID);
    }
    tally_.AddPath(experience.VisitedEpisodeIDs, moves, chosen);
  }

 private:
  Tally& tally_;
  const player::Player& player_;
};

void Runner::Run(std::int64_t number) {
  const std::int64_t seed = SeedPlus(options_.seed, number);
  player_ = fresh_;
  player::Player& player = player_;
  const PathCount pathCount(result_.tally, player);
  player::ReseedForSearch(player, seed);
  player::SetWalkObserver(player, &result_.marks);
  player::D20Generator decisions(static_cast<std::uint64_t>(seed), kDecisionStream);
  responses_.clear();
  runUse_.clear();
  lastCursor_.clear();
  ++result_.runs;

  while (true) {
    auto moment = player.Advance();
    if (!moment) return Error(player, number, moment.error().message());
    ++result_.states;
    std::string response;
    switch (moment->Kind) {
      case player::MomentKind::kEnd:
        result_.tally.endings[{table_.EpisodeIndex(moment->EpisodeID), moment->EndType}].Add(
            number, responses_);
        return;
      case player::MomentKind::kChoice: {
        const json::Value choice = result_.marks.LastStep();
        NoteChecks(table_, choice, *moment, number, responses_, result_.tally);
        if (moment->Step->Options.empty()) break;  // nothing to choose: the engine refuses
        const std::size_t index = Choose(*moment, decisions);
        const std::int64_t item = table_.OptionItem(choice, index);
        if (item >= 0) {
          result_.marks.Mark(item);
          ++delta_[static_cast<std::size_t>(item)];
          runUse_.emplace_back(static_cast<std::size_t>(item), 1);
        }
        response = std::to_string(index + 1);
        break;
      }
      case player::MomentKind::kCheck:
        if (moment->Check && !moment->Check->Success) {
          response = Below(decisions, 2) == 0 ? "accept" : "reroll";
        }
        break;
      case player::MomentKind::kDead:
        response = "revive";
        break;
      case player::MomentKind::kLevelUp:
        response = AllocationPolicy(moment->Account);
        break;
      case player::MomentKind::kPause:
      case player::MomentKind::kTrick:
      case player::MomentKind::kCg:
      case player::MomentKind::kMinigame:
        break;
    }
    if (static_cast<std::int64_t>(responses_.size()) >= kMaxResponsesPerRun) {
      return Error(player, number,
                   support::Cat("no ending after ", kMaxResponsesPerRun, " responses"));
    }
    lastCursor_ = moment->Cursor;
    responses_.push_back(response);
    if (auto answered = player.Respond(response); !answered) {
      return Error(player, number, answered.error().message());
    }
  }
}

}  // namespace

SearchResult RunRandom(const CoverageTable& table, const player::Player& fresh,
                       const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  const int jobs = std::max(1, options.jobs);
  std::vector<std::int64_t> use(table.Items().size(), 0);
  // With threads, runners[0] is the calling thread's, which plays the
  // first runs alone (see below); runners[i] is thread i's.
  std::vector<std::unique_ptr<Runner>> runners(static_cast<std::size_t>(jobs == 1 ? 1 : jobs + 1));
  // Each runner is made on the thread that uses it, so that its memory (its
  // own copy of the fresh player, its counts) comes from that thread's heap
  // and shares no cache line with another thread's.
  const auto make_runner = [&](std::size_t i) -> Runner& {
    runners[i] = std::make_unique<Runner>(table, fresh, options, use);
    return *runners[i];
  };

  const std::int64_t total = std::max<std::int64_t>(0, options.runs);
  const auto out_of_time = [&] {
    if (options.timeLimitSeconds <= 0) return false;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return elapsed >= options.timeLimitSeconds;
  };
  std::atomic<std::int64_t> next{0};
  std::function<void(Runner&)> work;

  // Uniform runs need nothing from each other: threads claim chunks of runs
  // in order and finish every chunk they claim, so the runs played are
  // always the first ones, also when the time limit stops them.
  std::atomic<bool> stopped{false};
  const auto free_running = [&](Runner& runner) {
    while (!stopped.load(std::memory_order_relaxed)) {
      const std::int64_t first = next.fetch_add(kChunkRuns);
      if (first >= total) return;
      const std::int64_t last = std::min(total, first + kChunkRuns);
      for (std::int64_t number = first; number < last; ++number) runner.Run(number);
      if (out_of_time()) stopped.store(true);
    }
  };

  // Least-used runs read the counts of the earlier batches: every thread
  // finishes the batch, the last folds its counts in, then the next opens.
  std::int64_t batch_end = std::min(total, kBatchRuns);
  std::atomic<std::int64_t> batch_limit{batch_end};
  bool stop = total == 0;
  auto between_batches = [&]() noexcept {
    for (auto& runner : runners) {
      std::vector<std::int64_t>& delta = runner->Delta();
      for (std::size_t i = 0; i < delta.size(); ++i) {
        use[i] += delta[i];
        delta[i] = 0;
      }
    }
    if (batch_end >= total || out_of_time()) {
      stop = true;
      return;
    }
    batch_end = std::min(total, batch_end + kBatchRuns);
    batch_limit.store(batch_end);
  };
  // The last thread to finish its runs of the batch folds the counts in
  // and closes the batch; the others wait until the batch is closed.
  std::atomic<int> arrived{0};
  std::atomic<std::int64_t> closed{0};  // batches closed so far
  const auto close_batch = [&] {
    // No batch closes before this thread has arrived.
    const std::int64_t batch = closed.load(std::memory_order_acquire);
    if (arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == jobs) {
      arrived.store(0, std::memory_order_relaxed);
      between_batches();
      closed.store(batch + 1, std::memory_order_release);
      closed.notify_all();
      return;
    }
    const auto waiting = std::chrono::steady_clock::now();
    while (closed.load(std::memory_order_acquire) == batch) {
      if (std::chrono::steady_clock::now() - waiting > kBatchSpinTime) {
        closed.wait(batch, std::memory_order_acquire);
      } else {
        std::this_thread::yield();
      }
    }
  };
  const auto batched = [&](Runner& runner) {
    while (!stop) {
      while (true) {
        const std::int64_t number = next.fetch_add(1);
        if (number >= batch_limit.load()) {
          next.fetch_sub(1);
          break;
        }
        runner.Run(number);
      }
      close_batch();
    }
  };
  if (options.policy == Policy::kUniform) {
    work = free_running;
  } else {
    work = batched;
  }

  if (jobs == 1) {
    Runner& runner = make_runner(0);
    if (total > 0) work(runner);
  } else {
    // The story's records are decoded by the first player to reach them and
    // then read by every thread. A record decoded by a busy thread lies
    // among that thread's own short-lived memory, whose writes kept taking
    // the record's cache lines from the others: on 8 threads, runs took a
    // quarter longer. So the calling thread plays the first runs alone,
    // decoding what most runs reach, and then only waits: its heap, which
    // now holds those records, stays quiet. The runs are the first of the
    // first batch, as a thread would have claimed them.
    Runner& lead = make_runner(0);
    const std::int64_t lead_limit = std::min({total, kLeadRuns, batch_end});
    const auto lead_started = std::chrono::steady_clock::now();
    std::int64_t lead_runs = 0;
    while (lead_runs < lead_limit &&
           (lead_runs == 0 || std::chrono::steady_clock::now() - lead_started < kLeadTime)) {
      lead.Run(lead_runs++);
    }
    next.store(lead_runs);
    if (lead_runs < total) {
      std::vector<std::thread> threads;
      for (std::size_t i = 1; i < runners.size(); ++i) {
        threads.emplace_back([&, i] { work(make_runner(i)); });
      }
      for (std::thread& thread : threads) thread.join();
    }
  }

  SearchResult merged(table);
  for (auto& runner : runners) {
    if (runner == nullptr) continue;  // a thread that was not needed
    SearchResult& part = runner->Result();
    merged.tally.Merge(part.tally);
    merged.marks.Merge(part.marks);
    merged.runs += part.runs;
    merged.states += part.states;
  }
  return merged;
}

}  // namespace explore
