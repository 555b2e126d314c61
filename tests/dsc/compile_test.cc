// End-to-end tests of dsc compile, and of the emit trial of
// dsc validate --assets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

using test_support::ReadFileBytes;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::TempDir;

const std::string kTestdata = DSC_COMPILE_TESTDATA;

std::string Testdata(const std::string& name) { return kTestdata + "/" + name; }

std::string MustRead(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  EXPECT_TRUE(bytes.has_value()) << path << ": " << (bytes ? "" : bytes.error().message());
  return bytes ? *bytes : "";
}

test_support::ProgramRun MustRun(const std::vector<std::string>& args,
                                 const RunOptions& options = {}) {
  auto run = RunProgram(DSC_PATH, args, "", options);
  EXPECT_TRUE(run.has_value()) << (run ? "" : run.error().message());
  return run ? *run : test_support::ProgramRun{-1, "", ""};
}

RunOptions InTestdata() {
  RunOptions options;
  options.working_directory = kTestdata;
  return options;
}

TempDir MustTempDir() {
  auto dir = TempDir::Create();
  EXPECT_TRUE(dir.has_value()) << (dir ? "" : dir.error().message());
  return *std::move(dir);
}

std::string MustWrite(const TempDir& dir, const std::string& name, const std::string& bytes) {
  auto path = dir.Write(name, bytes);
  EXPECT_TRUE(path.has_value()) << (path ? "" : path.error().message());
  return path ? *path : "";
}

// The names in a directory, for checking that no temporary file was left.
std::vector<std::string> Listing(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each <name>.ds beside <name>.json: standard output is the document and one
// newline; the fixtures are read from their own directory so that the
// paths in messages are the short relative ones.
TEST(DscCompileTest, FixturesMatchByteForByte) {
  struct Case {
    std::vector<std::string> args;
    std::string json;
    std::string stderr_file;  // empty: nothing on standard error
  };
  const std::vector<Case> cases = {
      {{"compile", "scene.ds"}, "scene.json", ""},
      {{"compile", "branches.ds"}, "branches.json", ""},
      {{"compile", "assets.ds", "--assets", "mapping.json"}, "assets.json", "assets.stderr"},
      {{"compile", "--assets", "mapping.json", "assets.ds"}, "assets.json", "assets.stderr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto run = MustRun(c.args, InTestdata());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, MustRead(Testdata(c.json)) + "\n");
    EXPECT_EQ(run.err, c.stderr_file.empty() ? "" : MustRead(Testdata(c.stderr_file)));
  }
}

TEST(DscCompileTest, OutputFileHoldsExactlyTheDocument) {
  TempDir dir = MustTempDir();
  const std::string output = dir.Path("out.json");
  const auto run = MustRun({"compile", Testdata("scene.ds"), "-o", output});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "wrote " + output + "\n");
  EXPECT_EQ(MustRead(output), MustRead(Testdata("scene.json")));  // no trailing newline
  struct stat info {};
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.json"});

  // An existing file is replaced whole and keeps its permission bits.
  ASSERT_EQ(::chmod(output.c_str(), 0600), 0);
  const auto again = MustRun({"compile", Testdata("branches.ds"), "-o", output});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(MustRead(output), MustRead(Testdata("branches.json")));
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out.json"});
}

// A source large enough to be compiled into -o section by section. When
// that cannot finish (an error, a gate not on a line of its own), the output
// file starts again: it ends as standard output's document, or, on an
// error, the old file stays and no temporary file is left.
TEST(DscCompileTest, LargeSourceIntoAnOutputFileEndsAsTheWholeCompile) {
  const std::string scene = "@bg park\nNARRATOR: The rain keeps falling on the old roof.\n@pause\n";
  std::string body;
  while (body.size() < 600'000) body += scene;
  const std::string head = "@episode main:01 \"Big\" {\n";
  const std::string gate = "@gate {\n  @end complete\n}\n}\n";
  struct Case {
    const char* name;
    std::string source;
    bool compiles;
  };
  const Case cases[] = {
      {"gate on its own line", head + body + gate, true},
      {"gate after a statement", head + body + "@pause " + gate, true},
      {"error near the end", head + body + "@bg {\n" + scene + gate, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    TempDir dir = MustTempDir();
    const std::string source = MustWrite(dir, "big.ds", each.source);
    const std::string output = dir.Path("out.json");
    ASSERT_FALSE(MustWrite(dir, "out.json", "old").empty());
    const auto whole = MustRun({"compile", source});
    const auto streamed = MustRun({"compile", source, "-o", output});
    EXPECT_EQ(streamed.exit_code, whole.exit_code);
    EXPECT_EQ(whole.exit_code, each.compiles ? 0 : 1);
    if (each.compiles) {
      EXPECT_TRUE(MustRead(output) + "\n" == whole.out);  // compared whole: a megabyte and more
      EXPECT_EQ(streamed.err, "wrote " + output + "\n");
    } else {
      EXPECT_EQ(MustRead(output), "old");
      EXPECT_EQ(streamed.err, whole.err);
    }
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"big.ds", "out.json"}));
  }
}

TEST(DscCompileTest, ArgumentScanning) {
  const std::string scene = MustRead(Testdata("scene.json")) + "\n";
  const std::vector<std::vector<std::string>> cases = {
      {"compile", "scene.ds", "-o"},           // trailing -o is ignored
      {"compile", "scene.ds", "branches.ds"},  // only the first positional counts
      {"compile", "", "scene.ds"},             // an empty argument is no target
      {"compile", "scene.ds", "--check"},      // a stray positional, ignored
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    const auto run = MustRun(args, InTestdata());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, scene);
    EXPECT_EQ(run.err, "");
  }
}

TEST(DscCompileTest, FailuresPrintOneErrorAndExitOne) {
  TempDir dir = MustTempDir();
  const std::string missing = dir.Path("missing.ds");
  const std::string bad_mapping = MustWrite(dir, "bad.json", R"({"assets": []})");
  const std::string syntax = MustWrite(dir, "syntax.ds", "@episode x \"X\" {\n  @bg\n}\n");
  const std::string no_dir_output = dir.Path("no/such/dir/out.json");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"compile"}, "error: compile requires a file or directory argument\n"},
      {{"compile", "-o", "x.json"}, "error: compile requires a file or directory argument\n"},
      {{"compile", missing}, "error: stat " + missing + ": no such file or directory\n"},
      // The mapping is loaded before the target is looked at.
      {{"compile", missing, "--assets", dir.Path("nope.json")},
       "error: resolver: read mapping file: open " + dir.Path("nope.json") +
           ": no such file or directory\n"},
      {{"compile", missing, "--assets", bad_mapping},
       "error: resolver: parse mapping file: assets must be an object, got array\n"},
      {{"compile", syntax},
       "error: parse " + syntax + ": line 3 col 1: expected IDENT, got RBRACE (\"}\")\n"},
      // The thread count is read before anything else is looked at.
      {{"compile", missing, "-j", "0"},
       "error: flag -j must be a whole number from 1 to 1024, not \"0\"\n"},
      {{"compile", missing, "-j", "many"},
       "error: flag -j must be a whole number from 1 to 1024, not \"many\"\n"},
      {{"compile", missing, "-j", "1025"},
       "error: flag -j must be a whole number from 1 to 1024, not \"1025\"\n"},
      {{"compile", Testdata("scene.ds"), "-o", no_dir_output},
       "error writing output: createtemp " + dir.Path("no/such/dir/.out.json.tmp-*") +
           ": no such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    const auto run = MustRun(c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"bad.json", "syntax.ds"}));
}

TEST(DscCompileTest, ValidationErrorsNameTheFixCommand) {
  const auto run = MustRun({"compile", "invalid.ds", "-o", "never.json"}, InTestdata());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, MustRead(Testdata("invalid.stderr")));
  EXPECT_EQ(run.err,
            "error: invalid.ds: [INVALID_TRANSITION] bg \"park\" has invalid transition "
            "\"wobble\"\n"
            "error: invalid.ds: [INVALID_SIGNAL_NAME] @signal mark \"first_meeting\": author "
            "signal names must use SCREAMING_SNAKE_CASE (for example: FIRST_MEETING)\n"
            "error: compile invalid.ds: validation errors \u2014 run `dsc fix invalid.ds` to "
            "attempt auto-repair\n");
  EXPECT_FALSE(std::filesystem::exists(Testdata("never.json")));
}

std::string Episode(const std::string& id) {
  return "@episode " + id + " \"" + id + "\" {\n  NARRATOR: " + id +
         "\n  @gate {\n    @end complete\n  }\n}\n";
}

// The array form: every document one level deeper.
std::string ArrayOf(const std::vector<std::string>& documents) {
  std::string out = "[";
  for (std::size_t i = 0; i < documents.size(); ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    for (const char c : documents[i]) {
      out += c;
      if (c == '\n') out += "  ";
    }
  }
  return out + "\n]";
}

std::string CompileOne(const std::string& path) {
  const auto run = MustRun({"compile", path});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.out.substr(0, run.out.size() - 1);
}

TEST(DscCompileTest, DirectoryWalkInByteOrder) {
  TempDir dir = MustTempDir();
  const std::string root = dir.Path("story");
  const std::string a = MustWrite(dir, "story/a.ds.md", Episode("a"));
  const std::string b_inner = MustWrite(dir, "story/b/inner.ds", Episode("inner"));
  const std::string b = MustWrite(dir, "story/b.ds", Episode("b"));
  const std::string upper = MustWrite(dir, "story/B.ds", Episode("upper"));
  MustWrite(dir, "story/notes.txt", "not a source");
  MustWrite(dir, "story/c.DS", Episode("wrong_case"));
  MustWrite(dir, "story/d.ds.txt", Episode("wrong_suffix"));
  // A link to a directory is not followed, so its sources are not seen twice.
  MustWrite(dir, "elsewhere/far.ds", Episode("far"));
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "story/link");

  const std::string want =
      ArrayOf({CompileOne(upper), CompileOne(a), CompileOne(b_inner), CompileOne(b)});
  const auto run = MustRun({"compile", root});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, want + "\n");

  const std::string output = dir.Path("all.json");
  const auto written = MustRun({"compile", root + "/", "-o", output});
  EXPECT_EQ(written.exit_code, 0);
  EXPECT_EQ(written.err, "wrote " + output + "\n");
  EXPECT_EQ(MustRead(output), want);

  for (const std::string jobs : {"1", "3", "64"}) {
    const auto threaded = MustRun({"compile", root, "-j", jobs});
    EXPECT_EQ(threaded.exit_code, 0) << jobs;
    EXPECT_EQ(threaded.err, "") << jobs;
    EXPECT_EQ(threaded.out, want + "\n") << jobs;
  }
}

TEST(DscCompileTest, DirectoryWithoutSourcesIsNull) {
  TempDir dir = MustTempDir();
  MustWrite(dir, "story/readme.md", "# nothing here");
  std::filesystem::create_directory(dir.path() / "story/empty");
  const auto run = MustRun({"compile", dir.Path("story")});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "null\n");
  EXPECT_EQ(run.err, "");
}

TEST(DscCompileTest, FirstFailingFileStopsTheWalkAndNothingIsWritten) {
  TempDir dir = MustTempDir();
  MustWrite(dir, "story/1.ds", Episode("one"));
  const std::string broken = MustWrite(dir, "story/2.ds", "@episode two \"Two\" {\n  @bg\n}\n");
  MustWrite(dir, "story/3.ds", "not even an episode");
  const std::string output = dir.Path("out.json");
  const std::string old_output = MustWrite(dir, "old.json", "previous");

  for (const std::string& target : {output, old_output}) {
    SCOPED_TRACE(target);
    const auto run = MustRun({"compile", dir.Path("story"), "-o", target});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: parse " + broken + ": line 3 col 1: expected IDENT, got RBRACE (\"}\")\n");
  }
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(MustRead(old_output), "previous");
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"old.json", "story"}));
}

// A source that cannot be read (here a link to nothing) ends the walk with
// the read error of that file.
TEST(DscCompileTest, UnreadableSourceStopsTheWalk) {
  TempDir dir = MustTempDir();
  MustWrite(dir, "story/a.ds", Episode("a"));
  MustWrite(dir, "story/c.ds", Episode("c"));
  const std::string dangling = dir.Path("story/b.ds");
  std::filesystem::create_symlink(dir.path() / "story/nowhere.ds", dangling);
  const auto run = MustRun({"compile", dir.Path("story")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "error: read " + dangling + ": open " + dangling + ": no such file or directory\n");
}

TEST(DscCompileTest, WarningsOfEachFileNameItsPath) {
  TempDir dir = MustTempDir();
  const std::string mapping =
      MustWrite(dir, "assets.json", R"({"assets": {"bg": {"park": "p.png"}}})");
  const std::string first = MustWrite(
      dir, "story/a.ds",
      "@episode a \"A\" {\n  @bg park\n  @bg beach\n  @gate {\n    @end complete\n  }\n}\n");
  const std::string second = MustWrite(
      dir, "story/b.ds", "@episode b \"B\" {\n  @sfx door\n  @gate {\n    @end complete\n  }\n}\n");
  const auto run = MustRun({"compile", dir.Path("story"), "--assets", mapping});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err,
            "warning: " + first + ": bg \"beach\": resolver: unknown bg asset \"beach\"\n" +
                "warning: " + second + ": sfx \"door\": resolver: unknown sfx asset \"door\"\n");
  EXPECT_NE(run.out.find("\"url\": \"/p.png\""), std::string::npos) << run.out;
}

// An else-if chain that the parser accepts but whose JSON would be nested
// deeper than a reader takes.
// Choices nested inside brave options: each level adds four levels of JSON
// (steps, choice, options, option), so the output outgrows what any reader
// accepts long before the parser's own nesting bound.
std::string DeepBraveChoices(int levels) {
  std::string source = "@episode deep \"Deep\" {\n";
  for (int i = 0; i < levels; ++i) {
    source += "@choice {\n@option a brave \"A\" {\ncheck {\nattr: BOLD\ndc: 5\n}\n";
  }
  for (int i = 0; i < levels; ++i) source += "}\n@option b safe \"B\" {\n}\n}\n";
  return source + "@gate {\n@end complete\n}\n}\n";
}

// The parser's nesting bound keeps every episode it accepts within the depth
// that the JSON readers accept, so what dsc writes can always be read back.
TEST(DscCompileTest, DeepestAcceptedNestingCompilesToReadableJson) {
  TempDir dir = MustTempDir();
  const std::string deepest = MustWrite(dir, "deepest.ds", DeepBraveChoices(249));
  const auto run = MustRun({"compile", deepest, "-o", dir.Path("out.json")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const auto decompiled = MustRun({"decompile", dir.Path("out.json"), "-o", dir.Path("back")});
  EXPECT_EQ(decompiled.exit_code, 0) << decompiled.err;

  const std::string deeper = MustWrite(dir, "deeper.ds", DeepBraveChoices(250));
  const auto refused = MustRun({"compile", deeper});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "error: parse " + deeper +
                             ": line 1504 col 1: input nested too deeply (more than 500 levels)\n");
}

TEST(DscCompileTest, ValidateWithAssetsPrintsWarningsWithoutPath) {
  const auto run = MustRun({"validate", "assets.ds", "--assets", "mapping.json"}, InTestdata());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "OK\n");
  EXPECT_EQ(run.err,
            "warning: bg \"beach\": resolver: unknown bg asset \"beach\"\n"
            "warning: char_show \"mia\"/\"sad\": resolver: unknown pose \"sad\" for character "
            "\"mia\"\n"
            "warning: char_show \"kai\"/\"happy\": resolver: unknown character \"kai\"\n"
            "warning: sfx \"door\": resolver: unknown sfx asset \"door\"\n");

  // Warnings come before the validation entries, which have no summary.
  TempDir dir = MustTempDir();
  const std::string source = MustWrite(dir, "x.ds", "@episode x \"X\" {\n  @music rain\n}\n");
  const auto invalid = MustRun({"validate", source, "--assets", Testdata("mapping.json")});
  EXPECT_EQ(invalid.exit_code, 1);
  EXPECT_EQ(invalid.out, "");
  EXPECT_EQ(invalid.err,
            "[MISSING_TERMINAL] episode is missing a terminal: add @gate { ... } at the end of "
            "the episode\n");
  const std::string with_warning = MustWrite(dir, "y.ds", "@episode y \"Y\" {\n  @sfx boom\n}\n");
  const auto warned = MustRun({"validate", with_warning, "--assets", Testdata("mapping.json")});
  EXPECT_EQ(warned.err,
            "warning: sfx \"boom\": resolver: unknown sfx asset \"boom\"\n"
            "[MISSING_TERMINAL] episode is missing a terminal: add @gate { ... } at the end of "
            "the episode\n");

  // Without --assets there is no emit trial and so no warning.
  const auto plain = MustRun({"validate", "assets.ds"}, InTestdata());
  EXPECT_EQ(plain.out, "OK\n");
  EXPECT_EQ(plain.err, "");
}

// Only regular files are read: a source that arrives through a pipe, here
// standard input, is refused rather than read without end.
TEST(DscCompileTest, SourceFromAPipeIsRefused) {
  const auto run = RunProgram(DSC_PATH, {"compile", "/dev/stdin"}, "@episode main:01 \"P\" {\n}\n");
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->err, "error: read /dev/stdin: read /dev/stdin: not a regular file\n");
  EXPECT_EQ(run->out, "");
}

// The example story must stay clean: every episode validates with its
// mapping, and the directory compiles without a single warning.
TEST(DscCompileTest, ExampleStoryIsClean) {
  const std::string examples = DSC_EXAMPLES;
  const std::string mapping = examples + "/assets.json";
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() == ".ds") sources.push_back(entry.path().string());
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_GE(sources.size(), 3u);
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const auto run = MustRun({"validate", source, "--assets", mapping});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "OK\n");
    EXPECT_EQ(run.err, "");
  }
  const auto run = MustRun({"compile", examples, "--assets", mapping});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("[\n  {", 0), 0u);
  EXPECT_EQ(run.out.find("\"url\": \"\""), std::string::npos);  // every asset mapped
}

}  // namespace
