/*
 * Pins the three printed forms against one shared pair of diagnostics. The text and JSON Lines
 * output is compared whole, so a changed key order or separator fails, while the SARIF log is only
 * probed for fragments. A last test covers the empty list.
 */
#include "check/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace check {
namespace {

// The first entry has a space in its file name, quotes in its message and a suggestion; the second
// has an empty span and no suggestion, so the expected output shows the suggestion key both
// present and absent.
std::vector<Diagnostic> Sample() {
  return {
      Diagnostic{"story/a b.ds", ast::Span{2, 3, 2, 10}, Severity::kWarning, "SKIPPED_TEXT",
                 "skipped text \"bg pier\"", std::string("@bg pier")},
      Diagnostic{"story/c.ds", ast::Span{1, 1, 1, 1}, Severity::kError, "SYNTAX",
                 "line 1 col 1: expected AT, got EOF (\"\")", std::nullopt},
  };
}

TEST(FormatTest, TextIsFileLineColumnSeverityCodeMessage) {
  EXPECT_EQ(FormatText(Sample()),
            "story/a b.ds:2:3: warning: [SKIPPED_TEXT] skipped text \"bg pier\"\n"
            "story/c.ds:1:1: error: [SYNTAX] line 1 col 1: expected AT, got EOF (\"\")\n");
}

TEST(FormatTest, JsonLinesCarryTheSpanAndASuggestionWhereKnown) {
  EXPECT_EQ(FormatJsonLines(Sample()),
            "{\"file\":\"story/a b.ds\",\"line\":2,\"col\":3,\"end_line\":2,\"end_col\":10,"
            "\"severity\":\"warning\",\"code\":\"SKIPPED_TEXT\",\"message\":\"skipped text "
            "\\\"bg pier\\\"\",\"suggestion\":\"@bg pier\"}\n"
            "{\"file\":\"story/c.ds\",\"line\":1,\"col\":1,\"end_line\":1,\"end_col\":1,"
            "\"severity\":\"error\",\"code\":\"SYNTAX\",\"message\":\"line 1 col 1: expected AT, "
            "got EOF (\\\"\\\")\"}\n");
}

TEST(FormatTest, SarifListsTheCodesAsRulesAndEncodesFileNames) {
  const std::string sarif = FormatSarif(Sample());
  EXPECT_NE(sarif.find("\"version\": \"2.1.0\""), std::string::npos);
  // The space in "a b.ds" must come out as %20, since a URI cannot hold a raw space.
  EXPECT_NE(sarif.find("\"uri\": \"story/a%20b.ds\""), std::string::npos);
  // Rules in code order; each result points at its rule.
  EXPECT_LT(sarif.find("\"id\": \"SKIPPED_TEXT\""), sarif.find("\"id\": \"SYNTAX\""));
  // SYNTAX sorts after SKIPPED_TEXT, which has index 0. The match includes the line break and ten
  // spaces, so it also fixes the indentation.
  EXPECT_NE(sarif.find("\"ruleId\": \"SYNTAX\",\n          \"ruleIndex\": 1"), std::string::npos);
  EXPECT_NE(sarif.find("\"insertedContent\""), std::string::npos);
  EXPECT_EQ(sarif.back(), '\n');
}

TEST(FormatTest, NoFindingsPrintNothingButAnEmptySarifRun) {
  EXPECT_EQ(FormatText({}), "");
  EXPECT_EQ(FormatJsonLines({}), "");
  EXPECT_NE(FormatSarif({}).find("\"results\": []"), std::string::npos);
}

}  // namespace
}  // namespace check
