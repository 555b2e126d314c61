#include "parser/stream.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <utility>

#include "parser/parser.h"
#include "parser/state.h"
#include "support/strings.h"
#include "support/thread_team.h"

namespace parser {
namespace {

// A section's share of the source: about a 128th, so that the sections in
// flight hold a small part of the tree and the text, but at least enough
// that handing a section between threads (a wake-up, tens of microseconds)
// costs little against parsing it (about 70 microseconds for 8 KiB).
constexpr std::size_t kSectionsPerSource = 128;
constexpr std::size_t kMinSectionBytes = 8u << 10;
constexpr std::size_t kMaxSectionBytes = 256u << 10;
// Handing the sections on in order, one thread at a time, limits the
// pace before this many threads prepare them.
constexpr std::size_t kMaxThreads = 8;
// Sections beyond one per thread that may be parsed ahead of the one being
// taken: enough that no thread waits while another hands one on,
// few enough that the trees and texts held at once stay a small part of
// the whole.
constexpr std::size_t kSectionsAhead = 2;
// Line feeds counted per thread, at least, before the constructor counts
// them on threads: about 70 microseconds of counting, so that waking the
// threads (and, the first time, starting them) costs little against it.
// A source of a few megabytes is counted on the calling thread.
constexpr std::size_t kMinCountedBytesPerThread = 2u << 20;

// Byte offsets where the sections begin: 0, then the first line starting
// with "@" at or after each share of the bytes past the section before.
std::vector<std::size_t> planOffsets(std::string_view source) {
  const std::size_t share =
      std::clamp(source.size() / kSectionsPerSource, kMinSectionBytes, kMaxSectionBytes);
  std::vector<std::size_t> offsets{0};
  for (std::size_t from = share; from < source.size();) {
    const std::size_t at = NextSectionStart(source, from, source.size());
    if (at == std::string_view::npos) break;
    offsets.push_back(at);
    from = at + share;
  }
  return offsets;
}

// One section as the threads pass it between them.
struct Section {
  support::Result<std::unique_ptr<ast::Episode>> Parsed = support::Fail("not parsed");
  bool Checked = false;       // parsed, and check passed it
  std::int64_t Units = 0;     // what check counted
  std::int64_t First = 0;     // the units of the sections before it on the chain
  std::size_t Next = 0;       // the section that goes on where this one stopped
  std::size_t Owner = 0;      // the thread that parsed it, whose node pool frees it
  std::exception_ptr Thrown;  // by parse or check before Done, by prepare under the guard
  bool Done = false;          // under the stream's guard: parsed, or failed to
  bool Prepared = false;      // under the stream's guard: prepare returned
};

using Trees = std::vector<std::unique_ptr<ast::Episode>>;

}  // namespace

BodyStream::BodyStream(std::string_view utf8_bytes, unsigned threads)
    : source_(utf8_bytes),
      threads_(std::clamp<unsigned>(threads, 1, kMaxThreads)),
      offsets_(planOffsets(utf8_bytes)) {
  const std::size_t count = offsets_.size();
  std::vector<std::int64_t> feeds(count);
  auto count_feeds = [&](std::size_t part, std::size_t parts) {
    for (std::size_t k = count * part / parts; k < count * (part + 1) / parts; ++k) {
      const std::size_t end = k + 1 < count ? offsets_[k + 1] : source_.size();
      feeds[k] = static_cast<std::int64_t>(
          support::CountByte(source_.substr(offsets_[k], end - offsets_[k]), '\n'));
    }
  };
  const std::size_t parts =
      std::min<std::size_t>({threads_, count, source_.size() / kMinCountedBytesPerThread});
  if (parts < 2 ||
      !support::RunTogether(parts, [&](std::size_t part) { count_feeds(part, parts); })) {
    count_feeds(0, 1);
  }
  lines_.resize(count);
  std::int64_t line = 1;
  for (std::size_t k = 0; k < count; ++k) {
    lines_[k] = line;
    line += feeds[k];
  }
}

std::optional<ast::GateBlock> BodyStream::FindGate() const {
  std::size_t at = std::string_view::npos;
  std::size_t line_start = 0;
  while (true) {
    at = source_.rfind("@gate", at);
    if (at == std::string_view::npos) return std::nullopt;
    line_start = at;
    while (line_start > 0 && (source_[line_start - 1] == ' ' || source_[line_start - 1] == '\t')) {
      --line_start;
    }
    if (line_start == 0 || source_[line_start - 1] == '\n') break;
    if (at == 0) return std::nullopt;
    --at;
  }
  const auto section = static_cast<std::size_t>(
      std::upper_bound(offsets_.begin(), offsets_.end(), line_start) - offsets_.begin() - 1);
  const std::int64_t line =
      lines_[section] +
      static_cast<std::int64_t>(support::CountByte(
          source_.substr(offsets_[section], line_start - offsets_[section]), '\n'));
  Parser::State state(lexer::Lexer(source_, line_start, line));
  if (!state.atDirective("gate")) return std::nullopt;
  auto gate = state.parseGate();
  if (!gate) return std::nullopt;
  return std::move(*gate);
}

bool BodyStream::Run(const SectionWork& work) {
  const std::size_t count = offsets_.size();
  std::vector<Section> sections(count);
  const std::size_t threads = std::min<std::size_t>(threads_, count);
  const std::size_t ahead = threads + kSectionsAhead;

  auto parse = [&](std::size_t k, std::size_t owner) {
    Section& section = sections[k];
    section.Owner = owner;
    try {
      // The first lines of the sections after the first.
      const auto cut_lines = std::span<const std::int64_t>(lines_).subspan(1);
      ParsedSection parsed = ParseSection(source_, offsets_[k], cut_lines, k);
      section.Parsed = std::move(parsed.Parsed);
      section.Next = parsed.Next;
      section.Checked = section.Parsed && work.check(**section.Parsed, section.Units);
    } catch (...) {
      section.Thrown = std::current_exception();
    }
  };
  // What prepare lets out is kept with the section under the guard, when
  // the section is marked prepared: the writing thread reads it meanwhile.
  auto prepare = [&](std::size_t k) -> std::exception_ptr {
    try {
      work.prepare(k, **sections[k].Parsed, sections[k].First);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };

  // Under guard: which sections are claimed, the next one to take and
  // whether a thread is taking, the chain as far as it is known, the
  // sections to prepare, the trees each thread is to free, and the end.
  std::mutex guard;
  std::condition_variable wake;  // work to do, or the end
  std::size_t claimed = 0;       // sections before this one are claimed or passed over
  std::size_t taking = 0;        // the next section to take
  bool writing = false;          // a thread is taking sections
  std::size_t known = 0;         // the first section of the chain not yet numbered
  std::int64_t units = 0;        // the units of the chain before it
  // Each section is queued at most once, so the queue never grows past its
  // first room and nothing is allocated while the guard is held.
  std::vector<std::size_t> to_prepare;
  to_prepare.reserve(count);
  std::size_t prepared_up_to = 0;  // to_prepare's entries before this one are taken
  std::size_t waiting = 0;         // threads waiting for work
  bool gate_read = false;
  bool ended = false;
  bool whole = false;
  std::exception_ptr thrown;
  std::vector<Trees> spent(threads);

  auto can_claim = [&] { return claimed < count && claimed < taking + ahead; };
  // The next section to take is ready: prepared, or ending the stream.
  auto ready = [&] {
    if (taking >= count) return false;
    const Section& section = sections[taking];
    return section.Prepared || (section.Done && (section.Thrown || !section.Checked));
  };
  auto finish = [&](bool all, std::exception_ptr failure) {
    ended = true;
    whole = all;
    if (failure && !thrown) thrown = failure;
  };
  auto notify = [&](std::size_t tasks) {
    for (std::size_t each = 0; each < std::min(waiting, tasks); ++each) wake.notify_one();
  };
  // Once a section is parsed: numbers the sections of the chain now known,
  // up to one still parsing or one that ends the stream, and wakes as many
  // waiting threads as there are new tasks beyond the caller's own.
  auto number = [&] {
    std::size_t queued = 0;
    while (known < count && sections[known].Done) {
      Section& section = sections[known];
      if (section.Thrown || !section.Checked) break;
      section.First = units;
      units += section.Units;
      to_prepare.push_back(known);
      ++queued;
      known = section.Next;
    }
    if (queued > 1) notify(queued - 1);
  };
  // A tree goes back to the node pool of the thread that made it, which
  // reuses its blocks for the next section it parses; freed anywhere else,
  // the blocks would sit unused while that thread took fresh memory.
  auto spend = [&](Section& section, std::size_t thread, Trees& mine) {
    if (!section.Parsed || *section.Parsed == nullptr) return;
    (section.Owner == thread ? mine : spent[section.Owner]).push_back(std::move(*section.Parsed));
  };
  // Moves the trees given to this thread to free into mine.
  auto gather = [&](std::size_t thread, Trees& mine) {
    for (std::unique_ptr<ast::Episode>& tree : spent[thread]) mine.push_back(std::move(tree));
    spent[thread].clear();
  };
  // Takes the sections in order for as long as the next is ready, the
  // guard held by lock except while take runs.
  auto take_ready = [&](std::unique_lock<std::mutex>& lock, std::size_t thread, Trees& mine) {
    writing = true;
    while (!ended && ready()) {
      const std::size_t k = taking;
      Section& section = sections[k];
      if (section.Thrown || !section.Checked) {
        finish(false, section.Thrown);
        break;
      }
      if ((*section.Parsed)->Gate) {
        if (gate_read) {  // a second gate, which the whole parse reports
          finish(false, nullptr);
          break;
        }
        gate_read = true;
      }
      lock.unlock();
      std::exception_ptr failed;
      bool taken = false;
      try {
        taken = work.take(k, **section.Parsed);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      if (failed || !taken) {
        finish(false, failed);
        break;
      }
      const std::size_t next = section.Next;
      taking = next;
      claimed = std::max(claimed, next);  // those passed over are never parsed
      spend(section, thread, mine);
      for (std::size_t over = k + 1; over < next; ++over) {
        if (sections[over].Done) spend(sections[over], thread, mine);
      }
      if (next == count) finish(true, nullptr);
      notify(next - k);  // each section taken makes room for one more
    }
    writing = false;
  };

  // Every thread, the calling one too, does whatever is first to do: take
  // the sections that are ready, prepare one, or parse the next.
  auto serve = [&](std::size_t thread) {
    Trees mine;
    std::unique_lock<std::mutex> lock(guard);
    try {
      while (!ended) {
        if (!writing && ready()) {
          take_ready(lock, thread, mine);
        } else if (prepared_up_to < to_prepare.size()) {
          const std::size_t k = to_prepare[prepared_up_to++];
          lock.unlock();
          mine.clear();
          std::exception_ptr failed = prepare(k);
          lock.lock();
          if (failed) sections[k].Thrown = failed;
          sections[k].Prepared = true;
        } else if (can_claim()) {
          const std::size_t k = claimed++;
          lock.unlock();
          mine.clear();
          parse(k, thread);
          lock.lock();
          sections[k].Done = true;
          if (k < taking) {
            spend(sections[k], thread, mine);  // the chain went past it: no one takes it
          } else {
            number();
          }
        } else if (!mine.empty() || !spent[thread].empty()) {
          gather(thread, mine);
          lock.unlock();
          mine.clear();
          lock.lock();
        } else {
          ++waiting;
          wake.wait(lock);
          --waiting;
        }
        // The spent trees of this thread wait for its next task: waking it
        // only to free them would cost a switch per section.
        gather(thread, mine);
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      finish(false, std::current_exception());
    }
    lock.unlock();
    wake.notify_all();
  };

  if (threads < 2 || !support::RunTogether(threads, serve)) serve(0);
  if (thrown) std::rethrow_exception(thrown);
  return whole;
}

}  // namespace parser
