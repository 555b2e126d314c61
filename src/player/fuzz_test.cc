// Hostile and random stories: every outcome is a moment or an error value.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "player/condition.h"
#include "player/decode.h"
#include "player/player_testing.h"
#include "support/strings.h"

namespace player {
namespace {

using support::Cat;

// Bounds of one fuzz run: enough documents to reach every kind of step many
// times, and a wall-clock cap so a slow sanitizer build stays quick. The cap
// applies only after the first kMinimumDocuments, so that what the run
// checks does not depend on the machine's speed or load.
constexpr int kDocuments = 4000;
// Must stay above 100, because RandomStoriesEndInMomentsOrErrors expects more than 100 documents
// even when the time budget runs out early.
constexpr int kMinimumDocuments = 300;
constexpr auto kTimeBudget = std::chrono::seconds(4);
// Gates pick their targets at random and can lead back to earlier episodes, so a story may never
// end. Reaching this count just ends the play and is no failure.
constexpr int kMomentsPerPlay = 60;

// Writes random stories as JSON text and the responses to them, by functions that call each other
// the way the story format nests. Most output is well formed, with wrong types, unknown words and
// duplicate members mixed in. All randomness comes from random_, so a fixed seed repeats a run.
// Several Cat calls draw more than once in one argument list, whose evaluation order C++ leaves
// open, so another compiler may build other stories from the same seed.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  // Gives 0 to bound - 1; for example Below(40) - 10 lies between -10 and 29. The bound must be
  // positive, since zero would be a division by zero.
  int Below(int bound) { return static_cast<int>(random_() % static_cast<std::uint64_t>(bound)); }
  // Chance(8) is true for the draws 0 to 7 out of 0 to 99. It uses up one draw whatever the
  // percentage.
  bool Chance(int percent) { return Below(100) < percent; }

  // The list must not be empty. An entry written twice is twice as likely. The result refers into
  // items, so a caller that passes a temporary list has to use it within the same expression, as
  // the calls inside Cat do.
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
  }

  std::string Scalar() {
    static const std::vector<std::string> scalars = {"null",
                                                     "true",
                                                     "false",
                                                     "0",
                                                     "-0",
                                                     "1",
                                                     "-1",
                                                     "2.5",
                                                     "1e308",
                                                     "-1e308",
                                                     "4.9e-324",
                                                     "9223372036854775807",
                                                     "-9223372036854775808",
                                                     "18446744073709551615",
                                                     "1e2",
                                                     R"("")",
                                                     R"(" ")",
                                                     R"("bold")",
                                                     R"("BOLD")",
                                                     R"("x")",
                                                     R"("to")",
                                                     R"("from")",
                                                     R"("brave")",
                                                     R"("safe")",
                                                     R"("int")",
                                                     R"("mark")",
                                                     R"("+")",
                                                     R"("-")",
                                                     R"("=")",
                                                     R"("success")",
                                                     R"("fail")",
                                                     R"("any")",
                                                     R"("\u00e9\u212a")",
                                                     "[]",
                                                     "{}"};
    return Pick(scalars);
  }

  // The list is short on purpose of collision: a name written by one step is likely to be read by
  // a later condition or check. The quotes are part of the result, so callers must not add their
  // own.
  std::string Word() {
    static const std::vector<std::string> words = {
        "a", "b", "bold", "san", "xp", "level", "trust", "charm", "x", " met ", "Ann", ""};
    return Cat("\"", Pick(words), "\"");
  }

  // Past depth 6 only the three leaf forms can be drawn, which ends the recursion. The depth
  // continues from the enclosing condition instead of starting again at 0.
  std::string Operand(int depth) {
    if (Chance(10)) return Scalar();
    switch (Below(depth > 6 ? 3 : 5)) {
      case 0:
        return Cat(R"({"kind":"literal","value":)",
                   Chance(80) ? std::to_string(Below(40) - 10) : Scalar(), "}");
      case 1:
        return Cat(R"({"kind":"value","name":)", Word(), "}");
      case 2:
        return Cat(R"({"kind":"affection","char":)", Word(), "}");
      default: {
        std::string args;
        const int count = Below(4);
        // A count of 0 leaves args empty, so max and min are also tried with nothing to choose
        // from.
        for (int i = 0; i < count; ++i) args += (i ? "," : "") + Operand(depth + 1);
        return Cat(R"({"kind":")", Chance(50) ? "max" : "min", R"(","args":[)", args, "]}");
      }
    }
  }

  // Replaces a whole condition by a bare scalar in about 8 of 100 cases, at any level. The
  // operators include ~, which is not among the usual six comparisons.
  std::string Condition(int depth) {
    if (Chance(8)) return Scalar();
    static const std::vector<std::string> compares = {"==", "!=", ">", ">=", "<", "<=", "~"};
    switch (Below(depth > 6 ? 4 : 5)) {
      case 0:
        return Cat(R"({"type":"flag","name":)", Word(), "}");
      case 1:
        return Cat(R"({"type":"check","result":)", Chance(50) ? R"("success")" : R"("fail")", "}");
      case 2:
        return Cat(R"({"type":"choice","option":)", Word(), R"(,"result":)",
                   Pick(std::vector<std::string>{R"("any")", R"("selected")", R"("fail")"}), "}");
      case 3:
        return Cat(R"({"type":"comparison","op":")", Pick(compares), R"(","left":)",
                   Operand(depth + 1), R"(,"right":)", Operand(depth + 1), "}");
      // Both sides go one level deeper, and past depth 6 this case can't be drawn. The deepest
      // compound is therefore at depth 6, and a full tree has at most 2 to the 7th, or 128,
      // conditions at its bottom.
      default:
        return Cat(R"({"type":"compound","op":")", Chance(50) ? "&&" : "||", R"(","left":)",
                   Condition(depth + 1), R"(,"right":)", Condition(depth + 1), "}");
    }
  }

  // The top level gets 0 to 11 entries and nested lists 0 to 3, so that documents branch without
  // growing out of hand. Step and Steps call each other with depth + 1, and both stop nesting at
  // depth 4.
  std::string Steps(int depth) {
    std::string list = "[";
    const int count = Below(depth == 0 ? 12 : 4);
    for (int i = 0; i < count; ++i) {
      if (i) list += ",";
      if (Chance(8) && depth < 4) {
        list += Steps(depth + 1);  // a group, possibly nested or empty
      } else {
        list += Step(depth);
      }
    }
    return list + "]";
  }

  // Starts with an id and a type, adds up to four random members, then the members its type needs.
  // Choice is listed three times and if twice to make the branching and interactive steps more
  // frequent.
  std::string Step(int depth) {
    static const std::vector<std::string> types = {"narrator",   "dialogue",   "inner_thought",
                                                   "you",        "bg",         "sfx",
                                                   "sfx_play",   "music",      "music_play",
                                                   "music_stop", "bubble",     "char_show",
                                                   "gift_offer", "phone_show", "text_message",
                                                   "affection",  "butterfly",  "achievement",
                                                   "signal",     "pause",      "trick",
                                                   "cg_show",    "minigame",   "choice",
                                                   "choice",     "choice",     "if",
                                                   "if",         "teleport"};
    if (Chance(3)) return Scalar();
    const std::string type = Pick(types);
    // Only 100 ids exist, so two steps of one story can share an id.
    std::string step = Cat(R"({"id":")", Below(100), R"(_s","type":")", type, "\"");
    // TEXT and Delta differ from the usual spelling only in case, which exercises the
    // case-insensitive member lookup.
    static const std::vector<std::string> keys = {
        "name",      "url",      "streamUid",  "content",     "text",
        "character", "look",     "transition", "bubble_type", "description",
        "direction", "game_url", "trick_type", "prompt",      "delta",
        "kind",      "event",    "op",         "value",       "achievement_id",
        "rarity",    "TEXT",     "Delta"};
    const int extra = Below(5);
    for (int i = 0; i < extra; ++i) {
      // The key is picked without regard to the type, and the value is mostly a string even for
      // delta or value. A key can be picked twice or be written again below, so objects with
      // duplicate members occur.
      step += Cat(",\"", Pick(keys), "\":", Chance(92) ? Word() : Scalar());
    }
    if (type == "signal") {
      step += Cat(R"(,"kind":)", Chance(50) ? R"("int")" : R"("mark")", R"(,"name":)", Word(),
                  R"(,"event":)", Word(), R"(,"op":")",
                  Pick(std::vector<std::string>{"+", "-", "=", "*"}), R"(","value":)",
                  Chance(90) ? std::to_string(Below(9)) : Scalar());
    }
    if (type == "affection") step += Cat(R"(,"character":)", Word(), R"(,"delta":)", Below(7) - 3);
    // The scalar follows a well-formed message, so a bad entry is met after a good one has been
    // read.
    if ((type == "phone_show" || type == "text_message") && Chance(60)) {
      step += R"(,"messages":[{"character":"ann","direction":"to","text":"hi"},)" + Scalar() + "]";
    }
    if (type == "choice") {
      std::string options;
      // A count of 0 makes a choice that no response can answer; PlayRandomly gives up on the
      // story there.
      const int count = Below(4);
      for (int i = 0; i < count; ++i) {
        if (i) options += ",";
        // The usual ids o0, o1 and o2 overlap with the responses o0 and o1, so options get chosen
        // by id as well as by number. The mode is drawn apart from the check below, so brave
        // options without a check and safe ones with a check both occur.
        options += Cat(R"({"id":)", Chance(85) ? Cat("\"o", i, "\"") : Scalar(), R"(,"mode":")",
                       Chance(60) ? "brave" : "safe", "\"");
        if (Chance(70)) {
          options += Cat(R"(,"check":{"attr":)", Word(), R"(,"dc":)",
                         Chance(85) ? std::to_string(Below(40) - 5) : Scalar(), "}");
        }
        if (Chance(50) && depth < 4) options += Cat(R"(,"steps":)", Steps(depth + 1));
        options += "}";
      }
      step += Cat(R"(,"options":[)", options, "]");
    }
    if (type == "if") {
      // Condition nesting is counted from 0 again, independent of how deep the step lies.
      step += Cat(R"(,"condition":)", Condition(0));
      if (depth < 4) step += Cat(R"(,"then":)", Steps(depth + 1));
      // An else may be a list or a single step object, so both forms are written.
      if (Chance(60) && depth < 4)
        step += Cat(R"(,"else":)", Chance(50) ? Steps(depth + 1) : Step(depth + 1));
    }
    return step + "}";
  }

  // Each else holds another gate, so a chain is at most seven gates long, from depth 0 to 6.
  std::string Gate(int depth) {
    if (Chance(15)) return Scalar();
    std::string gate = "{";
    // The comma can be written here because a next or an end member follows in either case.
    if (Chance(60)) gate += Cat(R"("if":)", Condition(0), ",");
    // The targets are e0 to e3 whatever the number of episodes, so in a story of two episodes e2
    // and e3 lead nowhere.
    gate += Chance(50) ? Cat(R"("next":")", Cat("e", Below(4)), "\"") : R"("end":"bad_ending")";
    if (Chance(50) && depth < 6) gate += Cat(R"(,"else":)", Gate(depth + 1));
    return gate + "}";
  }

  std::string Document() {
    std::string document = "[";
    const int episodes = 1 + Below(4);
    for (int i = 0; i < episodes; ++i) {
      if (i) document += ",";
      // The episode ids e0 to e3 match the targets that Gate writes. With seq limited to 0, 1 and
      // 2, a story of four episodes has at least two with the same seq.
      document += Cat(R"({"episode_id":"e)", i, R"(","title":"T","seq":)", Below(3), R"(,"steps":)",
                      Steps(0));
      // Gate and ending are drawn separately, so an episode can have both, one or neither.
      if (Chance(70)) document += Cat(R"(,"gate":)", Gate(0));
      if (Chance(10)) document += R"(,"ending":{"type":"good_end"})";
      document += "}";
    }
    return document + "]";
  }

  // Makes one to six single-byte edits, each on the result of the one before. The alphabet is
  // mostly JSON punctuation and digits, so that edits tend to hit structure and numbers. Working
  // on bytes can also split an escape or a multi-byte character.
  std::string Mutate(std::string text) {
    static const std::string alphabet = "[]{}\":,0123456789-.eE ntfabxyz\\";
    const int edits = 1 + Below(6);
    // The text is tested before each edit because deletions may have emptied it, and Below(0) has
    // no result.
    for (int i = 0; i < edits && !text.empty(); ++i) {
      const std::size_t at = static_cast<std::size_t>(Below(static_cast<int>(text.size())));
      const char c = alphabet[static_cast<std::size_t>(Below(static_cast<int>(alphabet.size())))];
      switch (Below(3)) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, c);
      }
    }
    return text;
  }

  // The empty response and reroll are listed twice to come up more often. Among the rest are
  // numbers too large for 64 bits, bytes that are not valid UTF-8, and a wide space between plain
  // ones. Responses are drawn without looking at the moment, so refusals are common.
  std::string Response() {
    static const std::vector<std::string> responses = {"",
                                                       "",
                                                       "1",
                                                       "2",
                                                       "3",
                                                       "o0",
                                                       "o1",
                                                       "reroll",
                                                       "reroll",
                                                       "accept",
                                                       "revive",
                                                       "later",
                                                       "BOLD=1",
                                                       "bold=2 smart=1",
                                                       "x y",
                                                       "continue",
                                                       "skip",
                                                       "done",
                                                       "-1",
                                                       "99999999999999999999",
                                                       "BOLD=99999999999999999999",
                                                       "\xff\xfe",
                                                       " \u3000 "};
    return Pick(responses);
  }

 private:
  std::mt19937_64 random_;
};

// Bounds that hold for an account at any time, whatever the story did to it. The checks are
// EXPECTs, so one broken bound does not hide the others.
void CheckAccount(const AccountSnapshot& account) {
  EXPECT_GE(account.SAN, 0);
  EXPECT_LE(account.SAN, account.SANMax);
  EXPECT_GE(account.Level, 1);
  EXPECT_LE(account.Level, kMaxLevel);
  for (const auto& [name, value] : account.Attributes) {
    EXPECT_GE(value, 0) << name;
    EXPECT_LE(value, kAttributeCap) << name;
  }
}

// Plays a document with random responses; returns the number of moments seen.
int PlayRandomly(std::string_view document, Generator& generator) {
  auto bundle = DecodeBundle(document);
  // Refusing a document is a valid outcome, so it counts as zero moments rather than as a failure.
  if (!bundle) return 0;
  Config config;
  config.Seed = generator.Below(1000) - 500;
  // The start value runs from -8 to 31. If a player is created from a negative one, CheckAccount
  // still demands at least 0.
  if (generator.Chance(20)) config.Attributes = {{"bold", generator.Below(40) - 8}};
  // The bundle is moved into shared ownership, so the local bundle must not be read after this.
  auto created = NewWithConfig(std::make_shared<const Bundle>(std::move(*bundle)), "", config);
  if (!created) return 0;
  Player& player = *created;
  int moments = 0;
  while (!player.Done() && moments < kMomentsPerPlay) {
    auto moment = player.Advance();
    if (!moment) {
      // An error during play is allowed, but it has to say something.
      EXPECT_FALSE(moment.error().message().empty());
      break;
    }
    ++moments;
    CheckAccount(moment->Account);
    if (moment->Kind == MomentKind::kEnd) {
      // The end moment and Done have to agree, or a caller that loops on Done would ask for more
      // after the end.
      EXPECT_TRUE(player.Done());
      break;
    }
    bool accepted = false;
    for (int attempt = 0; attempt < 12 && !accepted; ++attempt) {
      const std::string response = generator.Response();
      const bool check_refusal = generator.Chance(10);
      std::optional<Player> before;
      // The copy must be taken before Respond, since it is compared with the player after a
      // refusal. It is made for about one attempt in ten.
      if (check_refusal) before = player;
      auto status = player.Respond(response);
      accepted = status.has_value();
      if (!accepted && before) {
        // A refused response must leave the whole player as it was, so that a caller can simply
        // ask again.
        EXPECT_TRUE(player == *before) << "refused " << response;
      }
    }
    if (!accepted) {
      // Answers that every kind of moment accepts, in turn.
      for (const char* fallback : {"", "revive", "1", "accept"}) {
        // Reached only when twelve random responses were all refused. The first accepted one ends
        // the loop, because another would answer a moment that is already answered.
        if (player.Respond(fallback)) {
          accepted = true;
          break;
        }
      }
    }
    if (!accepted) break;  // a choice without options has no answer
  }
  // Checks once more after the loop, which covers the last response and the state left by a failed
  // Advance.
  CheckAccount(player.Account());
  (void)player.Experience();
  return moments;
}

// Passes when random stories neither crash nor break the checks in PlayRandomly; no particular
// outcome is expected of a single story.
TEST(FuzzTest, RandomStoriesEndInMomentsOrErrors) {
  Generator generator(20240601);
  const auto start = std::chrono::steady_clock::now();
  int documents = 0;
  long total_moments = 0;
  // The clock is not read for the first 300 documents, because the minimum is tested before it.
  for (; documents < kDocuments &&
         (documents < kMinimumDocuments || std::chrono::steady_clock::now() - start < kTimeBudget);
       ++documents) {
    // The same generator writes the story and answers it, so the one seed fixes both.
    total_moments += PlayRandomly(generator.Document(), generator);
  }
  EXPECT_GT(documents, 100);
  // The generator does reach interactive steps, not only decoding errors.
  EXPECT_GT(total_moments, documents / 2);
}

// Damages a real story slightly instead of inventing one, which gets past decoding with richer
// content than random text would.
TEST(FuzzTest, MutatedFixtureEndsInMomentsOrErrors) {
  // The path comes from __FILE__, so the source tree must still be where it was at compile time.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "testdata" / "story.json";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that could not be opened shows up as empty text and stops the test here, not as a
  // puzzling count at the end.
  ASSERT_FALSE(text.str().empty());
  Generator generator(77);
  const auto start = std::chrono::steady_clock::now();
  int played = 0;
  for (int i = 0; i < kDocuments &&
                  (i < kMinimumDocuments || std::chrono::steady_clock::now() - start < kTimeBudget);
       ++i) {
    // Mutate works on a fresh copy each time, so edits don't pile up from one round to the next.
    if (PlayRandomly(generator.Mutate(text.str()), generator) > 0) ++played;
  }
  // Shows that some damaged stories still play; otherwise the loop would test nothing but the
  // decoder's refusals.
  EXPECT_GT(played, 10);
}

// The indexed key set selects exactly the members the scan over every key
// selects: exact keys first, else the last case-insensitive match.
TEST(FuzzTest, KeySetSelectsAsTheFullScan) {
  static constexpr std::array<std::string_view, 8> kKeys = {
      "id", "type", "kind", "name", "streamUid", "description", "achievement_id", "op"};
  const KeySet key_set(kKeys);
  // Besides case variants, the list has the Kelvin sign and the long s, which Unicode case folding
  // maps to k and s. The others are near misses: the same letters in another order, a prefix, a
  // longer word and the empty key.
  const std::vector<std::string> spellings = {"id",
                                              "ID",
                                              "Id",
                                              "type",
                                              "TYPE",
                                              "tyPe",
                                              "kind",
                                              "KIND",
                                              "\u212aind",
                                              "\u212aIND",
                                              "name",
                                              "NAME",
                                              "streamUid",
                                              "streamuid",
                                              "STREAMUID",
                                              "description",
                                              "de\u017fcription",
                                              "DESCRIPTION",
                                              "achievement_id",
                                              "ACHIEVEMENT_ID",
                                              "op",
                                              "OP",
                                              "oP",
                                              "po",
                                              "nmae",
                                              "",
                                              "ki",
                                              "kinds",
                                              "\u00e9"};
  Generator generator(7);
  for (int round = 0; round < 3000; ++round) {
    std::string object = "{";
    const int members = generator.Below(7);
    for (int member = 0; member < members; ++member) {
      if (member > 0) object += ",";
      // The value is the member's position, which tells duplicates apart. In
      // {"ID":0,"id":1,"Id":2} the key id selects 1, the exact match; in {"ID":0,"Id":1} it also
      // selects 1, the last match ignoring case.
      object += Cat("\"", generator.Pick(spellings), "\":", member);
    }
    object += "}";
    auto document = json::Document::Parse(object);
    ASSERT_TRUE(document) << object;
    // Declared inside the loop so that no selection from the previous object remains.
    std::array<std::optional<json::Value>, kKeys.size()> scanned, indexed;
    SelectMembers((*document)->Root(), kKeys, scanned);
    SelectMembers((*document)->Root(), key_set, indexed);
    for (std::size_t field = 0; field < kKeys.size(); ++field) {
      // Has to be an ASSERT, since the comparison below reads indexed whenever scanned has a
      // value.
      ASSERT_EQ(scanned[field].has_value(), indexed[field].has_value()) << object << " " << field;
      if (scanned[field]) {
        EXPECT_TRUE(scanned[field]->SameAs(*indexed[field])) << object << " " << field;
      }
    }
  }
}

// Stories built to exhaust the stack, memory, time or number ranges. Each must decode, and its
// first Advance must give exactly the listed moment or error.
TEST(FuzzTest, HostileDocuments) {
  // 990 empty groups inside one another: nothing to show, so the walk has to come out at the end
  // of the story.
  std::string deep_groups = std::string(990, '[') + std::string(990, ']');
  std::string deep_condition;
  // Goes 100 levels past the limit, so the result does not hinge on how the limit itself is
  // counted.
  const int condition_levels = player::kMaxConditionDepth + 100;
  for (int i = 0; i < condition_levels; ++i) {
    deep_condition += R"({"type":"compound","op":"||","left":)";
  }
  deep_condition += R"({"type":"flag","name":"x"})";
  for (int i = 0; i < condition_levels; ++i) deep_condition += "}";
  std::string deep_else = R"({"type":"narrator","text":"bottom"})";
  // Wraps from the inside out. The flag no is never set, so the walk takes all 450 else branches
  // down to the narrator and then must still find the pause after them.
  for (int i = 0; i < 450; ++i) {
    deep_else = R"({"type":"if","condition":{"type":"flag","name":"no"},"else":)" + deep_else + "}";
  }
  std::string many_steps = "[]";
  // Starts at 1 because the string already holds one group, which makes 2000 in total.
  for (int i = 1; i < 2000; ++i) many_steps += ",[]";
  // A condition of 2,002 objects that holds: max(0, 0, ...) < 1.
  std::string big_condition =
      R"({"type":"comparison","op":"<","right":{"kind":"literal","value":1},"left":{"kind":"max","args":[)";
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) big_condition += ",";
    big_condition += R"({"kind":"literal","value":0})";
  }
  // Closes the args list, the max operand and the comparison, in that order.
  big_condition += "]}}";
  struct Case {
    std::string document;
    std::string want;  // the first Advance's error, or the kind of its moment
  };
  // Two deltas of 1e308 add up to more than a double can hold, and the comparison must still find
  // the sum greater than 1e308. For the looping gates, which limit comes first depends on the work
  // in each pass: one narrator per pass reaches 10000 episodes first, while 2000 groups per pass
  // come to 1000000 steps after about 500 passes. A huge condition gives the step error too, so
  // its parts count as steps.
  const Case cases[] = {
      {testing::OneEpisode("[" + deep_groups + "]"), "end"},
      {testing::OneEpisode(R"([{"type":"if","id":"deep","condition":)" + deep_condition + "}]"),
       support::Cat("evaluate if step \"deep\": condition nests deeper than ",
                    player::kMaxConditionDepth, " levels")},
      {testing::OneEpisode("[" + deep_else + R"(,{"type":"pause","id":"p"}])"), "pause"},
      {testing::OneEpisode(
           R"([{"type":"affection","character":"a","delta":1e308},{"type":"affection","character":"a","delta":1e308},{"type":"if","id":"i","condition":{"type":"comparison","op":">","left":{"kind":"affection","char":"a"},"right":{"kind":"literal","value":1e308}},"then":[{"type":"pause","id":"p"}]}])"),
       "pause"},
      {testing::OneEpisode(
           R"([{"type":"choice","id":"c","options":[{"id":"x","mode":"brave","check":{"attr":"bold","dc":1e308}}]}])"),
       "choice"},
      {testing::OneEpisode(R"([{"type":"choice","id":"c","options":[]}])"), "choice"},
      {testing::OneEpisode(
           R"([{"type":"signal","kind":"int","name":"n","op":"+","value":"many"}])"),
       "decode step: value: expected number, got string"},
      {testing::OneEpisode(R"([{"type":"narrator","text":"x"}])", R"(,"gate":{"next":"e"})"),
       "gates entered 10000 episodes without reaching a step that waits for the reader"},
      // Looping through many steps is stopped by the step count before memory runs out,
      // and looping through a huge condition, in an if or in the gate, before it runs for hours.
      {testing::OneEpisode("[" + many_steps + "]", R"(,"gate":{"next":"e"})"),
       "walked 1000000 steps without reaching a step that waits for the reader"},
      {testing::OneEpisode(R"([{"type":"if","id":"i","condition":)" + big_condition + "}]",
                           R"(,"gate":{"next":"e"})"),
       "walked 1000000 steps without reaching a step that waits for the reader"},
      {testing::OneEpisode("[]", R"(,"gate":{"next":"e","if":)" + big_condition + "}"),
       "walked 1000000 steps without reaching a step that waits for the reader"},
  };
  for (const Case& c : cases) {
    auto bundle = DecodeBundle(c.document);
    // Decoding must succeed for all cases: errors inside steps, such as the signal value of the
    // wrong type, are reported only when Advance reaches the step.
    ASSERT_TRUE(bundle) << bundle.error().message();
    auto player = NewWithConfig(std::make_shared<const Bundle>(std::move(*bundle)), "", Config{});
    ASSERT_TRUE(player);
    auto moment = player->Advance();
    // Puts a moment's kind and an error's message into one string, so that a single comparison
    // covers both outcomes.
    const std::string got =
        moment ? std::string(MomentKindName(moment->Kind)) : moment.error().message();
    // Some documents are very long, so a failure prints only their first 120 characters.
    EXPECT_EQ(got, c.want) << c.document.substr(0, 120);
    // The two choice cases go one response further, to see how an empty list and a huge difficulty
    // are handled.
    if (moment && moment->Kind == MomentKind::kChoice) {
      if (moment->Step->Options.empty()) {
        EXPECT_EQ(testing::ErrorOf(player->Respond("1")), "option \"1\" is not visible here");
      } else {
        ASSERT_TRUE(player->Respond("1"));
        auto check = player->Advance();
        ASSERT_TRUE(check);
        EXPECT_FALSE(check->Check->Success);
        // 1e308 does not fit in 64 bits, so the difficulty ends at the largest value,
        // 9223372036854775807, and the check must fail.
        EXPECT_EQ(check->Check->DC, std::numeric_limits<std::int64_t>::max());
      }
    }
  }
}

}  // namespace
}  // namespace player
