#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compilation/compile_path.h"
#include "compilation/compile_source.h"
#include "compilation/stream_source.h"
#include "emitter/asset_resolver.h"
#include "gtest/gtest.h"
#include "json/writer.h"
#include "parser/sample_source.h"
#include "support/strings.h"
#include "temp_dir.h"

namespace compilation {
namespace {

constexpr char kValid[] =
    "@episode main:01 \"Valid\" {\n  @bg park\n  @gate {\n    @end complete\n  }\n}\n";
constexpr char kInvalid[] =
    "@episode main:02 \"Invalid\" {\n  @bg park wobble\n  @gate {\n    @end complete\n  }\n}\n";
constexpr char kUnparsable[] = "@episode main:03 \"Broken\" {\n  @gate {\n";

// Resolves nothing but backgrounds, which it refuses.
class NoBackgrounds final : public emitter::AssetResolver {
 public:
  support::Result<std::string> ResolveBg(std::string_view) const override {
    return support::Fail("no bg");
  }
  support::Result<std::string> ResolveCharacter(std::string_view, std::string_view) const override {
    return "";
  }
  support::Result<std::string> ResolveMusic(std::string_view) const override { return ""; }
  support::Result<std::string> ResolveSfx(std::string_view) const override { return ""; }
  support::Result<std::string> ResolveCg(std::string_view) const override { return ""; }
  support::Result<std::string> ResolveMinigame(std::string_view) const override { return ""; }
};

TEST(CompileSourceTest, StagesFollowTheSourceAndTheEmission) {
  struct Case {
    const char* source;
    Emission emission;
    Stage reached;
    std::size_t errors;
    std::size_t warnings;
    bool compiled;
  };
  const Case cases[] = {
      {kValid, Emission::kWhenValid, Stage::kComplete, 0, 1, true},
      {kValid, Emission::kAlways, Stage::kComplete, 0, 1, true},
      {kValid, Emission::kNever, Stage::kValidate, 0, 0, false},
      {kInvalid, Emission::kWhenValid, Stage::kValidate, 1, 0, false},
      {kInvalid, Emission::kAlways, Stage::kComplete, 1, 1, false},
      {kInvalid, Emission::kNever, Stage::kValidate, 1, 0, false},
      {kUnparsable, Emission::kAlways, Stage::kParse, 0, 0, false},
  };
  const NoBackgrounds resolver;
  for (const Case& test : cases) {
    // A tree kept to exit gives the text a freed one does.
    std::vector<std::string> texts;
    for (const TreeRelease release : {TreeRelease::kFreed, TreeRelease::kKeptToExit}) {
      SCOPED_TRACE(testing::Message()
                   << test.source << " emission " << static_cast<int>(test.emission) << " release "
                   << static_cast<int>(release));
      const SourceOutcome outcome =
          CompileSource(test.source, resolver, test.emission, 0, nullptr, release);
      EXPECT_EQ(outcome.Reached, test.reached);
      EXPECT_EQ(outcome.Errors.size(), test.errors);
      EXPECT_EQ(outcome.Warnings.size(), test.warnings);
      EXPECT_EQ(outcome.Compiled(), test.compiled);
      EXPECT_EQ(outcome.Json.empty(), test.reached != Stage::kComplete);
      EXPECT_EQ(outcome.Failure.message().empty(), test.reached != Stage::kParse);
      texts.push_back(outcome.Json);
    }
    EXPECT_EQ(texts[0], texts[1]) << test.source;
  }
}

TEST(CompileSourceTest, FindingsKeepTheirTexts) {
  const NoBackgrounds resolver;
  const SourceOutcome invalid = CompileSource(kInvalid, resolver, Emission::kAlways);
  ASSERT_EQ(invalid.Errors.size(), 1u);
  EXPECT_EQ(invalid.Errors[0].Text(),
            "[INVALID_TRANSITION] bg \"park\" has invalid transition \"wobble\"");
  ASSERT_EQ(invalid.Warnings.size(), 1u);
  EXPECT_EQ(invalid.Warnings[0].Message, "bg \"park\": no bg");
  EXPECT_TRUE(invalid.Json.starts_with("{\n")) << invalid.Json;
}

// Takes the text as a temporary output file does: it can start again.
class RestartableSink final : public json::StringSink {
 public:
  bool Restartable() const override { return true; }
  void Restart() override {
    Text.clear();
    ++Restarts;
  }
  int Restarts = 0;
};

// Everything a compile hands back, with the text it wrote.
std::string outcomeText(const SourceOutcome& outcome, const std::string& text) {
  std::string all = support::Cat("reached ", static_cast<int>(outcome.Reached), "\nfailure ",
                                 outcome.Failure.message(), "\n");
  for (const validator::Error& error : outcome.Errors) all += error.Text() + "\n";
  for (const emitter::Warning& warning : outcome.Warnings) all += warning.Message + "\n";
  return all + text;
}

// The sample with a line put in between two scenes, at the first one after
// the fraction of its bytes.
std::string insertAt(std::string source, double fraction, std::string_view line) {
  const std::size_t at =
      source.find("\n// scene", static_cast<std::size_t>(source.size() * fraction));
  return source.insert(at + 1, line);
}

// A large source going to an output that can start again is compiled
// section by section; whatever it cannot finish that way (any error, a gate
// it does not find on a line of its own) starts the output again and is
// compiled whole. Either way the outcome is the whole compile's.
TEST(CompileSourceTest, AStreamedCompileEndsAsTheWholeCompile) {
  const std::string sample = parser::GenerateSampleSource(2 * kMinStreamedBytes + 1000);
  struct Case {
    const char* name;
    std::string source;
    int restarts;
  };
  const std::size_t gate = sample.find("\n@gate {");
  const Case cases[] = {
      {"valid", sample, 0},
      {"validation error near the end", insertAt(sample, 0.9, "@bg park wobble\n"), 1},
      {"parse error near the end", insertAt(sample, 0.9, "@bg {\n"), 1},
      {"validation error in the gate",
       std::string(sample).replace(gate, 9, "\n@gate {\n@end nowhere\n"), 1},
      {"gate after a statement on its line", std::string(sample).replace(gate, 1, " @pause "), 1},
      {"too small to stream", parser::GenerateSampleSource(kMinStreamedBytes / 2), 0},
  };
  const NoBackgrounds resolver;
  for (const Case& each : cases) {
    const SourceOutcome whole = CompileSource(each.source, resolver);
    const std::string expected = outcomeText(whole, whole.Json);
    for (const unsigned threads : {1u, 2u, 8u}) {
      RestartableSink sink;
      const SourceOutcome streamed = CompileSource(each.source, resolver, Emission::kWhenValid, 0,
                                                   &sink, TreeRelease::kFreed, threads);
      // Compared whole, named by case: the texts run to megabytes.
      EXPECT_TRUE(outcomeText(streamed, sink.Text) == expected)
          << each.name << " on " << threads << " threads";
      EXPECT_EQ(sink.Restarts, each.restarts) << each.name << " on " << threads << " threads";
      // The trial an output that cannot start again waits for says the same.
      EXPECT_EQ(StreamCompletes(each.source, threads), each.restarts == 0)
          << each.name << " on " << threads << " threads";
    }
  }
}

// An output that cannot start again (standard output) gets a very large
// source section by section only once a trial run has found that the
// stream completes; nothing reaches it otherwise before the whole compile.
TEST(CompileSourceTest, AnOutputThatCannotStartAgainGetsTheStreamOnlyOnceItWillComplete) {
  const std::string sample = parser::GenerateSampleSource(kMinTrialStreamedBytes + 1000);
  const NoBackgrounds resolver;
  for (const std::string& source : {sample, insertAt(sample, 0.95, "@bg park wobble\n")}) {
    const SourceOutcome whole = CompileSource(source, resolver);
    const std::string expected = outcomeText(whole, whole.Json);
    // One thread count: the stream's sameness on any number is shown above.
    json::StringSink sink;
    const SourceOutcome streamed =
        CompileSource(source, resolver, Emission::kWhenValid, 0, &sink, TreeRelease::kFreed, 3);
    EXPECT_TRUE(outcomeText(streamed, sink.Text) == expected) << whole.Errors.size() << " errors";
  }
}

// Compiles paths inside a fresh directory, removed when the test ends.
class CompilePathTest : public testing::Test {
 protected:
  std::string write(const std::string& relative, std::string_view text) {
    return directory_.MustWrite(relative, text);
  }
  std::string root() const { return directory_.path().string(); }

  static std::string compileAlone(std::string_view source) {
    return CompileSource(source, emitter::NoopResolver()).Json;
  }

 private:
  test_support::TempDir directory_ = test_support::MustTempDir();
};

TEST_F(CompilePathTest, ADirectoryJoinsItsSourcesInByteOrderDepthFirst) {
  const std::string second = "@episode main:02 \"Two\" {\n  @gate {\n    @end complete\n  }\n}\n";
  const std::string third = "@episode main:03 \"Three\" {\n  @gate {\n    @end complete\n  }\n}\n";
  write("b/nested.ds.md", second);
  write("a.ds", kValid);
  write("c.ds", third);
  write("notes.txt", kUnparsable);  // not a source: never read
  const emitter::NoopResolver resolver;
  const PathOutcome outcome = CompilePath(root(), resolver);
  ASSERT_TRUE(outcome.Json.has_value()) << outcome.Json.error().message();
  EXPECT_TRUE(outcome.Diagnostics.empty());

  std::string want = "[";
  const std::string documents[] = {compileAlone(kValid), compileAlone(second), compileAlone(third)};
  for (const std::string& document : documents) {
    want += want.size() == 1 ? "\n  " : ",\n  ";
    for (const char c : document) {
      want += c;
      if (c == '\n') want += "  ";
    }
  }
  want += "\n]";
  EXPECT_EQ(*outcome.Json, want);
}

TEST_F(CompilePathTest, ADirectoryWithoutSourcesIsNull) {
  write("readme.txt", "no stories here");
  const PathOutcome outcome = CompileDirectory(root(), emitter::NoopResolver());
  ASSERT_TRUE(outcome.Json.has_value());
  EXPECT_EQ(*outcome.Json, "null");
}

TEST_F(CompilePathTest, TheFirstFailingFileEndsTheWalkWithFindingsInOrder) {
  const std::string valid = write("a.ds", kValid);
  const std::string invalid = write("b.ds", kInvalid);
  write("c.ds", kUnparsable);
  const PathOutcome outcome = CompileDirectory(root(), NoBackgrounds());
  ASSERT_FALSE(outcome.Json.has_value());
  EXPECT_EQ(outcome.Json.error().message(), "compile " + invalid +
                                                ": validation errors \u2014 run `dsc fix " +
                                                invalid + "` to attempt auto-repair");
  ASSERT_EQ(outcome.Diagnostics.size(), 2u);
  EXPECT_EQ(outcome.Diagnostics[0].Severity, Diagnostic::Kind::kWarning);
  EXPECT_EQ(outcome.Diagnostics[0].Path, valid);
  EXPECT_EQ(outcome.Diagnostics[0].Message, "bg \"park\": no bg");
  EXPECT_EQ(outcome.Diagnostics[1].Severity, Diagnostic::Kind::kError);
  EXPECT_EQ(outcome.Diagnostics[1].Path, invalid);
}

TEST_F(CompilePathTest, FailuresNameTheirStageAndPath) {
  const std::string broken = write("broken.ds", kUnparsable);
  const std::string missing = root() + "/missing.ds";
  const emitter::NoopResolver resolver;
  struct Case {
    std::string path;
    std::string prefix;
  };
  const Case cases[] = {
      {broken, "parse " + broken + ": "},
      {missing, "stat " + missing + ": no such file or directory"},
  };
  for (const Case& test : cases) {
    const PathOutcome outcome = CompilePath(test.path, resolver);
    ASSERT_FALSE(outcome.Json.has_value()) << test.path;
    EXPECT_TRUE(outcome.Json.error().message().starts_with(test.prefix))
        << outcome.Json.error().message();
  }
  const PathOutcome unread = CompileFile(missing, resolver);
  ASSERT_FALSE(unread.Json.has_value());
  EXPECT_EQ(unread.Json.error().message(),
            "read " + missing + ": open " + missing + ": no such file or directory");
}

// A directory of many files in nested folders, each with a warning and
// the given number of lines of narration; with failing set, a file in
// part2/deep breaks a rule and a later-numbered one in part1, met first by
// the walk, does not parse.
class ThreadCountTest : public CompilePathTest {
 protected:
  void writeStory(bool failing, int lines = 0) {
    std::string narration;
    for (int line = 0; line < lines; ++line) {
      narration += support::Cat("  NARRATOR: The tide turns for the ", line, "th time.\n");
    }
    for (int i = 0; i < 120; ++i) {
      const std::string folder = i % 3 == 0 ? "" : (i % 3 == 1 ? "part1/" : "part2/deep/");
      std::string source =
          support::Cat("@episode main:", 10 + i, " \"Episode ", i, "\" {\n  @bg park\n", narration,
                       "  @gate {\n    @end complete\n  }\n}\n");
      if (failing && i == 71) source = kInvalid;
      if (failing && i == 100) source = kUnparsable;
      write(support::Cat(folder, "file", 1000 + i, i % 2 == 0 ? ".ds" : ".ds.md"), source);
    }
  }
};

TEST_F(ThreadCountTest, OutputAndFindingsDoNotDependOnTheThreadCount) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing" : "valid");
    writeStory(failing);
    const PathOutcome alone = CompileDirectory(root(), NoBackgrounds(), 1);
    ASSERT_EQ(alone.Json.has_value(), !failing);
    ASSERT_FALSE(alone.Diagnostics.empty());
    for (const unsigned threads : {2u, 8u, 0u}) {
      SCOPED_TRACE(threads);
      const PathOutcome many = CompileDirectory(root(), NoBackgrounds(), threads);
      ASSERT_EQ(many.Json.has_value(), alone.Json.has_value());
      if (alone.Json) {
        EXPECT_EQ(*many.Json, *alone.Json);
      } else {
        EXPECT_EQ(many.Json.error().message(), alone.Json.error().message());
      }
      ASSERT_EQ(many.Diagnostics.size(), alone.Diagnostics.size());
      for (std::size_t i = 0; i < many.Diagnostics.size(); ++i) {
        EXPECT_EQ(many.Diagnostics[i].Severity, alone.Diagnostics[i].Severity);
        EXPECT_EQ(many.Diagnostics[i].Path, alone.Diagnostics[i].Path);
        EXPECT_EQ(many.Diagnostics[i].Message, alone.Diagnostics[i].Message);
      }
    }
  }
}

TEST_F(ThreadCountTest, TheFirstFailingFileInWalkOrderDecides) {
  writeStory(true);
  const PathOutcome outcome = CompileDirectory(root(), NoBackgrounds(), 8);
  ASSERT_FALSE(outcome.Json.has_value());
  const std::string broken = root() + "/part1/file1100.ds";
  EXPECT_TRUE(outcome.Json.error().message().starts_with("parse " + broken + ": "))
      << outcome.Json.error().message();
  ASSERT_FALSE(outcome.Diagnostics.empty());
  EXPECT_EQ(outcome.Diagnostics.back().Path, root() + "/part1/file1097.ds.md");
  for (const Diagnostic& diagnostic : outcome.Diagnostics) {
    EXPECT_EQ(diagnostic.Severity, Diagnostic::Kind::kWarning) << diagnostic.Path;
  }
}

// Subdirectories are walked on the compile's threads while the files met
// before them compile. Many of them, some empty or nested, between files at
// the top, give the same text, findings and first failure on any number of
// threads, whichever way the documents are delivered.
TEST_F(CompilePathTest, SubdirectoriesWalkedAlongsideTheCompileKeepTheWalkOrder) {
  const auto episode = [](int id) {
    return support::Cat("@episode main:", id, " \"Episode ", id,
                        "\" {\n  @bg park\n  @gate {\n    @end complete\n  }\n}\n");
  };
  for (int folder = 100; folder < 140; ++folder) {
    write(support::Cat("n", folder, ".ds"), episode(folder));
    std::filesystem::create_directories(root() + support::Cat("/n", folder));
    for (int file = 0; file < folder % 4; ++file) {
      const std::string nested = folder % 5 == 0 ? "deep/" : "";
      write(support::Cat("n", folder, "/", nested, "f", file, ".ds"), episode(folder * 10 + file));
    }
  }
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failing" : "valid");
    if (failing) {
      write("n130/deep/f1.ds", kUnparsable);  // met first
      write("n133.ds", kInvalid);
    }
    const PathOutcome alone = CompileDirectory(root(), NoBackgrounds(), 1);
    ASSERT_EQ(alone.Json.has_value(), !failing);
    if (failing) {
      EXPECT_TRUE(alone.Json.error().message().starts_with("parse " + root() + "/n130/deep/f1.ds"))
          << alone.Json.error().message();
    }
    for (const Delivery delivery : {Delivery::kAsReady, Delivery::kWhenComplete}) {
      for (const unsigned threads : {2u, 8u, 0u}) {
        SCOPED_TRACE(threads);
        json::StringSink sink;
        const StreamOutcome many = CompilePathTo(root(), NoBackgrounds(), threads, sink, delivery);
        ASSERT_EQ(many.Compiled.has_value(), !failing);
        if (failing) {
          EXPECT_EQ(many.Compiled.error().message(), alone.Json.error().message());
        } else {
          EXPECT_EQ(sink.Text, *alone.Json);
        }
        ASSERT_EQ(many.Diagnostics.size(), alone.Diagnostics.size());
        for (std::size_t i = 0; i < many.Diagnostics.size(); ++i) {
          EXPECT_EQ(many.Diagnostics[i].Path, alone.Diagnostics[i].Path);
        }
      }
    }
  }
}

// Takes pieces until it has taken `accepted` of them, then refuses.
class RefusingSink : public json::Sink {
 public:
  explicit RefusingSink(std::size_t accepted) : accepted_(accepted) {}
  void Take(std::string& text) override {
    if (taken_ < accepted_) Text += text;
    ++taken_;
    text.clear();
  }
  bool Failed() const override { return taken_ > accepted_; }
  std::string Text;

 private:
  std::size_t accepted_;
  std::size_t taken_ = 0;
};

// Long documents fill the blocks that hold them many times over, so that
// documents written as they are ready pass through reused blocks. Memory
// left to the end of the process gives the same text as memory freed.
TEST_F(ThreadCountTest, DocumentsReachTheSinkAsDeliverySays) {
  for (const auto& [failing, lines] :
       {std::pair{false, 0}, std::pair{true, 0}, std::pair{false, 800}, std::pair{true, 800}}) {
    SCOPED_TRACE(testing::Message() << (failing ? "failing" : "valid") << ", " << lines);
    writeStory(failing, lines);
    const PathOutcome whole = CompileDirectory(root(), NoBackgrounds(), 1);
    for (const auto& [delivery, threads, release] :
         {std::tuple{Delivery::kAsReady, 1u, TreeRelease::kFreed},
          std::tuple{Delivery::kAsReady, 8u, TreeRelease::kFreed},
          std::tuple{Delivery::kAsReady, 8u, TreeRelease::kKeptToExit},
          std::tuple{Delivery::kWhenComplete, 1u, TreeRelease::kFreed},
          std::tuple{Delivery::kWhenComplete, 8u, TreeRelease::kFreed},
          std::tuple{Delivery::kWhenComplete, 1u, TreeRelease::kKeptToExit},
          std::tuple{Delivery::kWhenComplete, 8u, TreeRelease::kKeptToExit}}) {
      SCOPED_TRACE(testing::Message()
                   << "delivery " << static_cast<int>(delivery) << ", " << threads
                   << " threads, release " << static_cast<int>(release));
      json::StringSink sink;
      const StreamOutcome streamed =
          CompilePathTo(root(), NoBackgrounds(), threads, sink, delivery, release);
      ASSERT_EQ(streamed.Compiled.has_value(), !failing);
      EXPECT_EQ(streamed.Diagnostics.size(), whole.Diagnostics.size());
      if (!failing) {
        EXPECT_EQ(sink.Text, *whole.Json);
      } else if (delivery == Delivery::kWhenComplete) {
        EXPECT_EQ(sink.Text, "") << "nothing is written when a file fails";
      } else {
        // At most the documents before the failing file, never the end.
        EXPECT_EQ(sink.Text.find("file1100"), std::string::npos);
        EXPECT_FALSE(sink.Text.ends_with("\n]"));
      }
    }
  }
}

// Once the output refuses bytes, no further file is compiled.
TEST_F(CompilePathTest, AFailedSinkStopsTheCompile) {
  for (int i = 0; i < 6; ++i) write(support::Cat("file", i, ".ds"), kValid);
  RefusingSink sink(1);  // the opening bracket and the first document
  const StreamOutcome streamed =
      CompilePathTo(root(), NoBackgrounds(), 1, sink, Delivery::kAsReady);
  EXPECT_TRUE(sink.Failed());
  // One warning per compiled file: the first, and the second, refused.
  EXPECT_EQ(streamed.Diagnostics.size(), 2u);
  EXPECT_EQ(sink.Text,
            "[\n  " + CompileSource(kValid, NoBackgrounds(), Emission::kWhenValid, 1).Json);
}

TEST(IsSourcePathTest, OnlyTheTwoSourceSuffixes) {
  EXPECT_TRUE(IsSourcePath("story.ds"));
  EXPECT_TRUE(IsSourcePath("dir/story.ds.md"));
  EXPECT_FALSE(IsSourcePath("story.md"));
  EXPECT_FALSE(IsSourcePath("story.ds.txt"));
}

}  // namespace
}  // namespace compilation
