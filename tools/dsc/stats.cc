// dsc stats <file|dir|story.json> [--format text|json|csv] [--wpm N]
#include "outline/stats.h"

#include <array>
#include <charconv>
#include <string_view>

#include "commands.h"
#include "named_flags.h"
#include "story_input.h"
#include "support/quote.h"
#include "support/strings.h"

namespace dsc {
namespace {

// Each entry keeps the default takesValue, so all three flags consume the argument after them.
constexpr FlagDeclaration kStatsFlags[] = {{"--format"}, {"--wpm"}, {"-o"}};
// "text" must stay first, because OneOf falls back to the first choice when --format is absent.
constexpr std::array<std::string_view, 3> kFormats = {"text", "json", "csv"};
// Beyond any reading speed, and small enough that no count overflows.
constexpr std::int64_t kMaxWordsPerMinute = 100000;

support::Result<std::int64_t> wordsPerMinute(const NamedFlags& flags) {
  if (!flags.Has("--wpm")) return outline::kDefaultWordsPerMinute;
  const std::string_view text = flags.Value("--wpm");
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "200x" parses as 200 and only the
  // end check refuses it. Empty text fails with an error code.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kMaxWordsPerMinute) {
    return support::Fail(support::Cat("flag --wpm must be a whole number from 1 to ",
                                      kMaxWordsPerMinute, ", not ", support::Quote(text)));
  }
  return value;
}

// Both flags are checked before the story is loaded, so a bad one fails without a compile. Taking
// the front positional relies on RunStoryReport having refused an empty list.
support::Result<std::string> renderStats(const NamedFlags& flags, std::ostream& err) {
  auto format = OneOf(flags, "--format", kFormats);
  if (!format) return support::Fail(format.error());
  auto wpm = wordsPerMinute(flags);
  if (!wpm) return support::Fail(wpm.error());
  auto story = LoadStory(flags.positionals.front(), err);
  if (!story) return support::Fail(story.error());
  const outline::Stats stats = outline::CountStory(*story, *wpm);
  if (*format == "json") return outline::StatsJson(stats);
  if (*format == "csv") return outline::StatsCsv(stats);
  return outline::StatsText(stats);
}

}  // namespace

int RunStats(Arguments arguments, Streams streams) {
  return RunStoryReport("stats", arguments, streams, kStatsFlags, renderStats);
}

}  // namespace dsc
