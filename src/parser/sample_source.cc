/*
 * Builds episode text of a requested size: a fixed header opens the episode, numbered scenes are
 * appended until the size is reached, and a closing gate ends it. The gate names options from
 * scene 0, so the header, scenes and gate depend on one another and on their order.
 */
#include "parser/sample_source.h"

#include "support/strings.h"

namespace parser {

namespace {

// One scene; {n} marks stay unique per scene so names do not repeat.
std::string scene(std::size_t n) {
  const std::string id = std::to_string(n);
  // Every block opened here is closed here, so scenes can follow one another inside the episode
  // body. The "@text" lines sit at column one inside "@phone {", so a section cut can land within
  // a block; indenting them would lose that case.
  return support::Cat(
      "// scene ", id, "\n", "@bg set forest_", id, " fade\n", "&music rain_theme\n",
      "@sfx thunder\n", "@cg sunset_", id, " \"The sky burns orange over the hills\"\n",
      "@alice smile fade\n", "@alice bubble heart\n",
      "NARRATOR: The rain keeps falling on the old roof // and the gutters overflow\n",
      "Alice [smile]: Did you hear that? Something is moving in the attic.\n",
      "INNER_THOUGHT [worried]: I should not have come back here tonight.\n",
      "YOU: Let's go and have a look, carefully.\n",
      "\xe5\xb0\x8f\xe6\x98\x8e: \xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe6\x9c\x8b\xe5\x8f\x8b\n",
      "@phone {\n", "@text from mia: On my way, wait for me\n", "@text to mia: Hurry up please\n",
      "}\n", "@trick swipe \"Swipe to open the door\"\n",
      "@minigame lockpick \"Pick the rusty lock\"\n", "@affection alice +2\n",
      "@signal mark MET_ALICE_", id, "\n", "@signal int COURAGE = 5\n", "@signal int COURAGE -1\n",
      "@butterfly \"Alice will remember this night\"\n", "@achievement BRAVE_", id, " {\n",
      "  name: \"Into the Dark\"\n", "  rarity: rare\n",
      "  description: \"Opened the attic door\"\n", "}\n", "@choice {\n", "  @option climb_", id,
      " brave \"Climb the ladder\" {\n", "    check {\n", "      attr: BOLD\n", "      dc: 12\n",
      "    }\n", "    @if (check.success) {\n", "      Alice: You made it!\n", "    } @else {\n",
      "      Alice: Careful!\n", "      @pause\n", "    }\n", "  }\n", "  @option wait_", id,
      " safe \"Wait below\" {\n", "    &alice sad\n", "    Alice: Fine, I'll go alone.\n", "  }\n",
      "}\n", "@if (climb_", id, ".success && (affection.alice >= 3 || MET_ALICE)) {\n",
      "  @music stop\n", "} @else @if (MAX(affection.alice, affection.bob, COURAGE) > -2) {\n",
      "  NARRATOR: Nothing happens.\n", "} @else {\n", "  @pause\n", "}\n",
      "stray words are skipped\n\n");
}

}  // namespace

std::string GenerateSampleSource(std::size_t target_bytes) {
  std::string source = "// generated sample\n@episode main:01 \"Generated Episode\" {\n";
  // The loop passes the target by less than one scene, and the extra room covers that and the gate
  // without regrowing.
  source.reserve(target_bytes + 4096);
  std::size_t n = 0;
  // Testing after the append gives scene 0 even for a target of 0, and the gate needs its climb_0
  // and wait_0.
  do {
    source += scene(n++);
  } while (source.size() < target_bytes);
  // The last brace closes the episode opened in the header.
  source +=
      "@gate {\n"
      "  @if (COURAGE >= 5 && climb_0.success): @next main:02\n"
      "  @else @if (wait_0.any): @end to_be_continued\n"
      "  @else: @end bad_ending\n"
      "}\n"
      "}\n";
  return source;
}

}  // namespace parser
