/*
 * Checks how story documents become bundles: the accepted shapes, the error texts, ordering by
 * seq, and merging. Failing inputs and well-formed ones with odd white space go through both
 * DecodeBundle and DecodeOwnedBundle, which must agree. Messages are compared in full where the
 * decoder writes them, but only by prefix where the JSON reader adds its own text. One test also
 * plays a story through Player, to show that ignored values do no harm later.
 */
#include "player/bundle.h"

#include <gtest/gtest.h>

#include "player/player_testing.h"

namespace player {
namespace {

using testing::ErrorOf;

TEST(DecodeBundleTest, Failures) {
  struct Case {
    std::string document;
    std::string want;
  };
  // The prefixes show which shape was being decoded: "decode episode" for a single object, "decode
  // episode array" after a leading bracket, "decode episode wrapper" for the value of "episodes".
  // Errors about missing or repeated ids carry no prefix, since they arise after decoding, once
  // the episodes are sorted; that is why the entry with seq 1 is episode 1 though it stands
  // second.
  const Case cases[] = {
      {"", "empty story document"},
      {" \n\t\u00a0 ", "empty story document"},
      {R"({"episodes": null})", "story contains no episodes"},
      {"[]", "story contains no episodes"},
      {"{}", "episode 1 has no episode_id"},
      {"null", "episode 1 has no episode_id"},
      {"[null]", "episode 1 has no episode_id"},
      {R"([{"episode_id":"a","seq":2},{"seq":1}])", "episode 1 has no episode_id"},
      {R"([{"episode_id":"a","seq":1},{"episode_id":"a","seq":2}])", "duplicate episode_id \"a\""},
      {R"({"episode_id":"a","seq":1.5})", "decode episode: seq: number 1.5 is not an integer"},
      {R"({"episode_id":"a","seq":"1"})", "decode episode: seq: expected integer, got string"},
      {R"({"episode_id":"a","seq":1e400})", "decode episode: seq: number 1e400 is not an integer"},
      {R"({"episode_id":"a","seq":123456789012345678901234567890})",
       "decode episode: seq: number 123456789012345678901234567890 overflows a 64-bit integer"},
      {R"({"episode_id":7})", "decode episode: episode_id: expected string, got number"},
      {R"({"episode_id":"a","steps":{}})", "decode episode: steps: expected array, got object"},
      {R"({"episode_id":"a","ending":"x"})", "decode episode: ending: expected object, got string"},
      {R"({"episode_id":"a","ending":{"type":1}})",
       "decode episode: ending: type: expected string, got number"},
      {R"([{"episode_id":"a"}, 3])",
       "decode episode array: element 2: expected object, got number"},
      {R"({"episodes": {"episode_id":"a"}})", "decode episode wrapper: expected array, got object"},
      {R"("text")", "decode story object: expected object, got string"},
      {"42", "decode story object: expected object, got number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(DecodeBundle(c.document)), c.want) << c.document;
    // The copy gives DecodeOwnedBundle a string it may consume, so c.document is still whole for
    // the message.
    EXPECT_EQ(ErrorOf(DecodeOwnedBundle(std::string(c.document))), c.want) << c.document;
  }
  // Invalid JSON fails in DecodeBundle, with the reader's own text after the context.
  EXPECT_TRUE(ErrorOf(DecodeBundle("[{")).starts_with("decode episode array: "))
      << ErrorOf(DecodeBundle("[{"));
  EXPECT_TRUE(ErrorOf(DecodeBundle("{\"a\":")).starts_with("decode story object: "));
  // The inputs take different routes. " [1,]" reaches the owned parser with its leading space but
  // the copying one without it, and the no-break space sends the owned call down the copying
  // route. A bad byte does not stop the parser, as the title in the next test shows, so the last
  // input fails because element 1 is a string, not an object.
  for (const std::string bad : {"[{", "{\"a\":", " [1,]", "\u00a0{\"a\" 1}", "[\"\xff\", 3]"}) {
    EXPECT_EQ(ErrorOf(DecodeOwnedBundle(std::string(bad))), ErrorOf(DecodeBundle(bad))) << bad;
  }
}

TEST(DecodeBundleTest, OwnedDocumentDecodesAsACopiedOne) {
  // JSON white space around the document is left to the parser; other
  // white space (a no-break space, an em space) is trimmed as before.
  const std::string episode = R"({"episode_id":"a\u00e9","seq":1,"title":"T\"q\" )"
                              "\xff"
                              R"(","steps":[{"type":"narrator","text":"x\ny"}]})";
  for (const std::string& document : {episode, " \n\t" + episode + "\r\n", "\u00a0" + episode,
                                      episode + " \u2003", "[" + episode + "]"}) {
    auto copied = DecodeBundle(document);
    auto owned = DecodeOwnedBundle(std::string(document));
    ASSERT_TRUE(copied.has_value()) << document;
    ASSERT_TRUE(owned.has_value()) << document;
    EXPECT_EQ(owned->Order, copied->Order);
    // The document spells the letter as a JSON escape, so finding the episode under the real
    // character shows that ids are unescaped before they become map keys.
    const Episode& left = owned->Episodes.at("a\u00e9");
    const Episode& right = copied->Episodes.at("a\u00e9");
    EXPECT_EQ(left.Title, "T\"q\" \uFFFD");
    EXPECT_EQ(left.Title, right.Title);
    ASSERT_EQ(left.Steps.size(), 1u);
    // Steps stay raw, so this reads and unescapes the text from the document the bundle keeps,
    // after decoding has returned.
    EXPECT_EQ(left.Steps[0].Find("text")->AsString(), "x\ny");
  }
}

TEST(DecodeBundleTest, ShapesOrderAndFields) {
  const std::string wrapper = R"({"EPISODES": 1, "episodes": [
      {"episode_id": "c", "seq": 3, "title": "Three"},
      {"Episode_ID": "a", "SEQ": 1, "Title": "One", "title": "one exact",
       "steps": [{"type": "narrator"}, 5], "gate": {"next": "b"}, "ending": null},
      {"episode_id": "b", "seq": 2, "ending": {"TYPE": "good_end"}},
      {"episode_id": "b2", "seq": 2}]})";
  auto bundle = DecodeBundle(wrapper);
  ASSERT_TRUE(bundle) << bundle.error().message();
  // b and b2 both have seq 2 and keep their document order; c comes first in the text but last by
  // seq.
  EXPECT_EQ(bundle->Order, (std::vector<std::string>{"a", "b", "b2", "c"}));
  const Episode& a = bundle->Episodes.at("a");
  EXPECT_EQ(a.Title, "one exact");  // the exact key wins over a case-insensitive one
  EXPECT_EQ(a.Steps.size(), 2u);    // a non-step value is kept raw until played
  ASSERT_TRUE(a.Gate.has_value());
  EXPECT_FALSE(a.Ending.has_value());
  ASSERT_TRUE(bundle->Episodes.at("b").Ending.has_value());
  // The document writes "TYPE", so the key inside an ending is matched without regard to case,
  // like the keys of an episode.
  EXPECT_EQ(bundle->Episodes.at("b").Ending->Type, "good_end");
  auto start = bundle->Start("");
  ASSERT_TRUE(start);
  EXPECT_EQ((*start)->EpisodeID, "a");
  EXPECT_EQ((*bundle->Start("c"))->Title, "Three");
  EXPECT_EQ(ErrorOf(bundle->Start("zz")), "start episode \"zz\" not found");

  // An object with both "steps" and "episodes" is a wrapper to the player.
  auto both =
      DecodeBundle(R"({"steps": [], "episode_id": "x", "episodes": [{"episode_id": "y"}]})");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->Order, (std::vector<std::string>{"y"}));
  // The wrapper key is exact: "Episodes" makes the document one episode.
  auto single = DecodeBundle(R"({"Episodes": [], "episode_id": "solo"})");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->Order, (std::vector<std::string>{"solo"}));
}

// Extra keys are ignored whatever they hold, numbers of any size included,
// and a story with them plays.
TEST(DecodeBundleTest, ExtraKeysHoldNumbersOfAnySize) {
  // The same 30 digits fail as a seq in the failure table; here they sit under a key the decoder
  // does not read.
  Player player =
      testing::MustPlayer(R"({"episode_id":"a","seq":1,"extra":123456789012345678901234567890,)"
                          R"("steps":[{"type":"pause","id":"p","huge":1e400,"tiny":-1e-400}],)"
                          R"("ending":{"type":"complete","also":[1E+999999]}})");
  EXPECT_EQ(testing::MustAdvance(player).Kind, MomentKind::kPause);
  // The pause is answered before the next advance, which then finds no more steps and reports the
  // end.
  testing::MustRespond(player, "");
  EXPECT_EQ(testing::MustAdvance(player).Kind, MomentKind::kEnd);
}

TEST(DecodeBundleTest, NegativeSeqAndArrayForm) {
  auto bundle = DecodeBundle(R"(  [{"episode_id":"p","seq":0},{"episode_id":"n","seq":-4}])");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->Order, (std::vector<std::string>{"n", "p"}));
}

TEST(MergeBundlesTest, MergesReSortsAndRejects) {
  auto first = DecodeBundle(R"([{"episode_id":"b","seq":2},{"episode_id":"d","seq":4}])");
  auto second =
      DecodeBundle(R"({"episode_id":"a","seq":1,"steps":[{"type":"narrator","text":"hi"}]})");
  ASSERT_TRUE(first && second);
  const Bundle* both[] = {&*first, &*second};
  auto merged = MergeBundles(both);
  ASSERT_TRUE(merged) << merged.error().message();
  EXPECT_EQ(merged->Order, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(merged->Documents.size(), 2u);
  // The merged bundle's raw steps stay readable after the inputs are gone.
  first = support::Fail("gone");
  second = support::Fail("gone");
  EXPECT_EQ(merged->Episodes.at("a").Steps[0].Find("text")->AsString(), "hi");

  auto again = DecodeBundle(R"({"episode_id":"a"})");
  // The new episode has no seq and so sorts at 0, ahead of the merged one at 1; the repeat is
  // found on the second insert.
  const Bundle* duplicate[] = {&*merged, &*again};
  EXPECT_EQ(ErrorOf(MergeBundles(duplicate)), "duplicate episode_id \"a\"");
  const Bundle* with_null[] = {&*again, nullptr};
  EXPECT_EQ(ErrorOf(MergeBundles(with_null)), "bundle 2 is nil");
  // Decoding keeps Order and Episodes in step, so the mismatch has to be made by hand.
  Bundle broken = *again;
  broken.Order.push_back("ghost");
  const Bundle* missing[] = {&broken};
  EXPECT_EQ(ErrorOf(MergeBundles(missing)), "bundle 1 is missing episode \"ghost\"");
  // With an empty span the loop does not run, and the error comes from BuildBundle.
  EXPECT_EQ(ErrorOf(MergeBundles({})), "story contains no episodes");
}

}  // namespace
}  // namespace player
