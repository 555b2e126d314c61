// End-to-end tests of dsc decompile: the files it writes, where, and what it
// prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFileBytes;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::TempDir;

// The mapping written when no step carries an asset URL. All six groups still appear, as empty
// objects, and base_url is an empty string. The test compares it byte for byte, so indentation,
// key order and the final newline all count.
constexpr char kEmptyMapping[] =
    "{\n  \"base_url\": \"\",\n  \"assets\": {\n    \"bg\": {},\n    \"characters\": {},\n"
    "    \"music\": {},\n    \"sfx\": {},\n    \"cg\": {},\n    \"minigames\": {}\n  }\n}\n";

// Every regular file under root, as paths relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& root) {
  // A missing root makes the iterator throw, so call this only on a directory that should exist by
  // then.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories are left out, so an empty directory does not show in the result. is_regular_file
    // follows links, and fs::relative resolves them, so a link to a file is listed under the path
    // of its target, not under its own name.
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  // Directory iteration has no fixed order, so the expected lists depend on this sort. It is by
  // byte: '.' comes before '_', and '_' before lower-case letters, which puts x.ds.md before
  // x_2.ds.md and a_b_c before abs_path.
  std::sort(files.begin(), files.end());
  return files;
}

// A failed read comes back as text rather than stopping the test, so the EXPECT_EQ around it fails
// and shows the reason next to the wanted bytes.
std::string Read(const fs::path& path) {
  auto bytes = ReadFileBytes(path.string());
  return bytes.has_value() ? *bytes : "<unreadable: " + bytes.error().message() + ">";
}

// The input is a single object, not a list, and that is what selects the fixed name episode.ds.md:
// the id ch1:01 appears in the header but not in the file name.
TEST(DscDecompileTest, OneEpisodeIsAlwaysEpisodeDsMd) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  auto input = dir->Write("in.json", R"({
  "branch_key": "ch1", "ds_contract_version": "4.0.0", "ending": {"type": "complete"},
  "episode_id": "ch1:01", "gate": null, "seq": 1, "title": "Start",
  "steps": [{"id": "0001_bg", "name": "park", "type": "bg",
             "url": "https://cdn.example/story/bg/park.png"},
            {"id": "0002_nar", "text": "Hello.", "type": "narrator"}]})");
  ASSERT_TRUE(input.has_value()) << input.error().message();
  // Neither out nor out/nested exists yet, so the run has to create both levels.
  const std::string out = dir->Path("out/nested");

  auto run = RunProgram(DSC_PATH, {"decompile", *input, "-o", out});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->out, "");
  // Progress lines go to stderr, with the sources first and the mapping last, and stdout stays
  // empty.
  EXPECT_EQ(run->err, "wrote " + out + "/episode.ds.md\nwrote " + out + "/assets_mapping.json\n");
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"assets_mapping.json", "episode.ds.md"}));
  // The step ids, branch_key and seq leave no trace in the source text. The ending turns into an
  // @end line inside @gate, even though the input's gate is null.
  EXPECT_EQ(Read(out + "/episode.ds.md"),
            "@episode ch1:01 \"Start\" {\n\n  @bg park\n  NARRATOR: Hello.\n\n"
            "  @gate {\n    @end complete\n  }\n}\n");
  // The asset URL is split in front of its group directory: what precedes bg/park.png becomes
  // base_url, and the rest is stored under the step's name, park.
  EXPECT_EQ(
      Read(out + "/assets_mapping.json"),
      "{\n  \"base_url\": \"https://cdn.example/story\",\n  \"assets\": {\n"
      "    \"bg\": {\n      \"park\": \"bg/park.png\"\n    },\n    \"characters\": {},\n"
      "    \"music\": {},\n    \"sfx\": {},\n    \"cg\": {},\n    \"minigames\": {}\n  }\n}\n");
  // umask can only be read by setting it, so it is set to 0 and put back at once by the next call.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The expected mode follows the umask of whoever runs the test: 022 gives 0755, 077 gives 0700.
  // Masking with perms::all drops set-id and sticky bits, since a directory can inherit
  // set-group-id from its parent.
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(0755 & ~mask));
}

// Without -o the output directory is derived from the input path. The three episodes also cover
// the ways a list entry gets its file name: from its id, or from its position when it has no id.
TEST(DscDecompileTest, ThreeEpisodesGoBesideTheInputWithWarningsLast) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // The third entry has no episode_id, only branch_key and seq. The first has a step type that
  // cannot be written out, which must cost a warning and not the run.
  auto input = dir->Write("story.json", R"([
    {"episode_id": "ch1:01", "title": "One", "steps": [{"type": "gift_offer"}],
     "gate": {"next": "ch1:02"}},
    {"episode_id": "ch1:02", "title": "Two", "steps": []},
    {"branch_key": "side", "seq": 7, "title": "Three", "steps": []}])");
  ASSERT_TRUE(input.has_value()) << input.error().message();
  const std::string out = dir->Path("story_decompiled");

  auto run = RunProgram(DSC_PATH, {"decompile", *input});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->out, "");
  // The colon in ch1:01 becomes an underscore in the file name. The entry without an id is named
  // after its place in the list, counted from 1 and padded to two digits, so it is episode_03 and
  // not 07 from its seq.
  EXPECT_EQ(run->err, "wrote " + out + "/ch1_01.ds.md\nwrote " + out + "/ch1_02.ds.md\nwrote " +
                          out + "/episode_03.ds.md\nwrote " + out +
                          "/assets_mapping.json\nwarning: skipped unsupported step type "
                          "\"gift_offer\"\n");
  EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"assets_mapping.json", "ch1_01.ds.md",
                                                       "ch1_02.ds.md", "episode_03.ds.md"}));
  // The skipped step leaves nothing but an extra blank line before the gate, and the gate's next
  // value becomes an @next line.
  EXPECT_EQ(Read(out + "/ch1_01.ds.md"),
            "@episode ch1:01 \"One\" {\n\n\n  @gate {\n    @next ch1:02\n  }\n}\n");
  // The header id is put together from branch_key and seq, with seq padded to two digits: side and
  // 7 give side:07. With neither gate nor ending there is no @gate block.
  EXPECT_EQ(Read(out + "/episode_03.ds.md"), "@episode side:07 \"Three\" {\n\n}\n");
  EXPECT_EQ(Read(out + "/assets_mapping.json"), kEmptyMapping);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Output is written to a temporary file and renamed into place, so the mode has to be checked on
  // the final file. It must match an ordinary create, such as 0644 under umask 022, and not a
  // private mode like 0600.
  EXPECT_EQ(fs::status(out + "/ch1_02.ds.md").permissions() & fs::perms::all,
            fs::perms(0644 & ~mask));
}

TEST(DscDecompileTest, DefaultDirectoryIsNamedAfterTheInput) {
  struct Case {
    std::string target;  // relative to the working directory
    // Also relative to the working directory, and spelled exactly as the run prints it.
    std::string directory;
  };
  // Only the last extension is dropped, so x.tar.json keeps x.tar, and a name without one is used
  // whole. The path is normalized first, which removes ./sub/.. from the result. For .json nothing
  // is left before the suffix, so ds stands in.
  const std::vector<Case> cases = {
      {"story.json", "story_decompiled"},   {"./sub/../x.tar.json", "x.tar_decompiled"},
      {"archive", "archive_decompiled"},    {".json", "ds_decompiled"},
      {"sub/ep.json", "sub/ep_decompiled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto dir = TempDir::Create();
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    // Creates sub as a side effect. It has to exist for ./sub/../x.tar.json to open, because the
    // system walks through sub before going back up.
    ASSERT_TRUE(dir->Write("sub/.keep", "").has_value());
    // The file is stored under the normalized path, while the run below gets the target exactly as
    // the table spells it.
    auto input = dir->Write(fs::path(c.target).lexically_normal().string(),
                            R"({"episode_id": "e", "steps": []})");
    ASSERT_TRUE(input.has_value()) << input.error().message();
    RunOptions options;
    // The targets are relative, so the program has to start inside the temporary directory to find
    // them and to put its output there.
    options.working_directory = dir->path().string();

    auto run = RunProgram(DSC_PATH, {"decompile", c.target}, "", options);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 0) << run->err;
    EXPECT_EQ(run->err, "wrote " + c.directory + "/episode.ds.md\nwrote " + c.directory +
                            "/assets_mapping.json\n");
    // The input has no title, so the header gets the default one.
    EXPECT_EQ(Read(dir->path() / c.directory / "episode.ds.md"),
              "@episode e \"Recovered Episode\" {\n\n}\n");
  }
}

// Episode ids come from the document, so they must never steer a write out
// of the output directory, and no two episodes may share a file.
TEST(DscDecompileTest, HostileAndClashingIdsStayInsideTheOutputDirectory) {
  // The input sits in in/ and the output in in/out, so ../../x taken literally would land at the
  // top of the temporary directory, where the listing below still sees it.
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // Names are given out in list order. ../../x takes x, so the two plain x entries become x_2 and
  // x_3, and the entry whose id is x_2 moves on to x_2_2. Both .. and . have nothing usable left
  // and share the base name episode. The NUL and the backslash each become an underscore.
  auto input = dir->Write("in/story.json", R"([
    {"episode_id": "../../x", "steps": []}, {"episode_id": "/abs/path", "steps": []},
    {"episode_id": "..", "steps": []}, {"episode_id": ".", "steps": []},
    {"episode_id": "a\u0000b\\c", "steps": []}, {"episode_id": "x", "steps": []},
    {"episode_id": "x", "steps": []}, {"episode_id": "x_2", "steps": []}])");
  ASSERT_TRUE(input.has_value()) << input.error().message();

  auto run = RunProgram(DSC_PATH, {"decompile", *input, "-o", dir->Path("in/out")});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 0) << run->err;
  // Lists the whole temporary directory and not just in/out, so a stray file beside or above the
  // output fails the comparison. Eight episodes must give eight sources, plus the mapping and the
  // input.
  EXPECT_EQ(FilesUnder(dir->path()),
            (std::vector<std::string>{
                "in/out/a_b_c.ds.md", "in/out/abs_path.ds.md", "in/out/assets_mapping.json",
                "in/out/episode.ds.md", "in/out/episode_2.ds.md", "in/out/x.ds.md",
                "in/out/x_2.ds.md", "in/out/x_2_2.ds.md", "in/out/x_3.ds.md", "in/story.json"}));
  // The ids themselves come back verbatim in the headers.
  EXPECT_EQ(Read(dir->Path("in/out/x.ds.md")), "@episode ../../x \"Recovered Episode\" {\n\n}\n");
  EXPECT_EQ(Read(dir->Path("in/out/x_3.ds.md")), "@episode x \"Recovered Episode\" {\n\n}\n");
  EXPECT_EQ(Read(dir->Path("in/out/x_2_2.ds.md")), "@episode x_2 \"Recovered Episode\" {\n\n}\n");
  EXPECT_EQ(Read(dir->Path("in/out/x_2.ds.md")), "@episode x \"Recovered Episode\" {\n\n}\n");
}

// Ids x, x and x_2: the second x is named x_2, so the episode whose own id is
// x_2 must move on to a free name rather than overwrite it. Each file then
// compiles back to its own episode.
TEST(DscDecompileTest, ClashingNamesKeepEveryEpisodeAndCompileBack) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // Builds one episode as JSON. The arguments are pasted in without escaping, so they must not
  // contain quotes or backslashes.
  const auto episode = [](const std::string& id, const std::string& text) {
    return "{\"episode_id\": \"" + id +
           "\", \"title\": \"T\", \"ending\": {\"type\": \"complete\"}, " +
           "\"steps\": [{\"id\": \"0001_nar\", \"type\": \"narrator\", \"text\": \"" + text +
           "\"}]}";
  };
  auto input =
      dir->Write("story.json", "[" + episode("x", "first") + ", " + episode("x", "second") + ", " +
                                   episode("x_2", "third") + "]");
  ASSERT_TRUE(input.has_value()) << input.error().message();

  auto run = RunProgram(DSC_PATH, {"decompile", *input, "-o", dir->Path("out")});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->exit_code, 0) << run->err;
  EXPECT_EQ(
      FilesUnder(dir->Path("out")),
      (std::vector<std::string>{"assets_mapping.json", "x.ds.md", "x_2.ds.md", "x_2_2.ds.md"}));

  struct Expected {
    std::string file;
    std::string episode_id;
    std::string text;
  };
  // Two files carry the same episode id, x, so the narrator text is what shows which episode ended
  // up in which file.
  const Expected expected[] = {
      {"x.ds.md", "x", "first"}, {"x_2.ds.md", "x", "second"}, {"x_2_2.ds.md", "x_2", "third"}};
  for (const Expected& want : expected) {
    // Without -o the compiled JSON goes to stdout, where the checks below look for it.
    auto compiled = RunProgram(DSC_PATH, {"compile", dir->Path("out/" + want.file)});
    ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
    EXPECT_EQ(compiled->exit_code, 0) << want.file << ": " << compiled->err;
    EXPECT_NE(compiled->out.find("\"episode_id\": \"" + want.episode_id + "\""), std::string::npos)
        << compiled->out;
    EXPECT_NE(compiled->out.find("\"text\": \"" + want.text + "\""), std::string::npos)
        << compiled->out;
  }
}

// The last case has a valid first episode and a broken second one, yet nothing may be written, so
// every episode has to be converted before the first file is created.
TEST(DscDecompileTest, FailuresPrintOneLineAndWriteNothing) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  struct Case {
    std::string name;
    std::string json;
    // Empty means a JSON parse error: only its prefix and its single line are checked, not the
    // parser's own wording.
    std::string err;
  };
  // Episodes are counted from 1 in the messages, so the string in second place is reported as
  // episode 2. A single object counts as episode 1.
  const std::vector<Case> cases = {
      {"null", "null", "error: json does not look like compiled DS output\n"},
      {"not json", "@episode a \"b\" {}", ""},
      {"empty list", "[]", "error: json contains no episodes\n"},
      {"element", R"([{"episode_id": "a"}, "b"])", "error: episode 2 is not an object\n"},
      {"steps", R"({"episode_id": "a", "steps": [null]})",
       "error: episode 1: steps contains a non-object item\n"},
      {"condition",
       R"({"episode_id": "a", "steps": [{"type": "if", "condition": )"
       R"({"type": "unknown"}}]})",
       "error: episode 1: unsupported condition type \"unknown\"\n"},
      {"second episode", R"([{"episode_id": "a", "steps": []}, {"steps": []}])",
       "error: episode 2: missing episode_id\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same bad.json, so output left by one case would also show up in the
    // checks of the next.
    auto input = dir->Write("bad.json", c.json);
    ASSERT_TRUE(input.has_value()) << input.error().message();
    auto run = RunProgram(DSC_PATH, {"decompile", *input});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_EQ(run->out, "");
    if (c.err.empty()) {
      // rfind with start position 0 can match only at the beginning, so this is a prefix test.
      EXPECT_EQ(run->err.rfind("error: parse json: ", 0), 0u) << run->err;
      // The first newline must be the last character, which means exactly one line. This relies on
      // the prefix check above to rule out an empty message.
      EXPECT_EQ(run->err.find('\n'), run->err.size() - 1) << run->err;
    } else {
      EXPECT_EQ(run->err, c.err);
    }
    EXPECT_EQ(FilesUnder(dir->path()), std::vector<std::string>{"bad.json"});
    // Needed besides the listing, which does not show an empty directory.
    EXPECT_FALSE(fs::exists(dir->path() / "bad_decompiled"));
  }
}

TEST(DscDecompileTest, ArgumentAndFileSystemErrors) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  // Neither entry has steps, and that is accepted: the last part of this test expects a.ds.md to
  // be written.
  auto input = dir->Write("two.json", R"([{"episode_id": "a"}, {"episode_id": "b"}])");
  ASSERT_TRUE(input.has_value()) << input.error().message();
  auto blocker = dir->Write("file", "x");
  ASSERT_TRUE(blocker.has_value());
  // A directory now stands where the second episode's file should go. The call creates out as
  // well, so the final run fails at the rename and not while creating its output directory.
  fs::create_directories(dir->path() / "out" / "b.ds.md");
  const std::string missing = dir->Path("missing.json");
  const std::string out = dir->Path("out");

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // When a regular file stands in the path, the error names that file and not the sub directory
  // asked for below it.
  const std::vector<Case> cases = {
      {{"decompile"}, "error: decompile requires a JSON file argument\n"},
      {{"decompile", "-o", out}, "error: decompile requires a JSON file argument\n"},
      {{"decompile", missing}, "error: open " + missing + ": no such file or directory\n"},
      {{"decompile", *input, "-o", *blocker + "/sub"},
       "error creating output dir: mkdir " + *blocker + ": not a directory\n"},
      {{"decompile", *input, "-o", *blocker},
       "error creating output dir: mkdir " + *blocker + ": not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto run = RunProgram(DSC_PATH, c.args);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_EQ(run->out, "");
    EXPECT_EQ(run->err, c.err);
  }
  // The first file is written and stays; the run stops at the second, whose
  // temporary file (random suffix) cannot be renamed over a directory.
  auto run = RunProgram(DSC_PATH, {"decompile", *input, "-o", out});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 1);
  // The temporary name ends in a random suffix, so only the text before and after it can be
  // compared. The temporary file is a hidden one in the output directory itself, named after its
  // target.
  EXPECT_TRUE(run->err.starts_with("wrote " + out + "/a.ds.md\nerror writing " + out +
                                   "/b.ds.md: rename " + out + "/.b.ds.md.tmp-") &&
              run->err.ends_with(" " + out + "/b.ds.md: is a directory\n"))
      << run->err;
  // The temporary file must be gone after the failed rename, and the mapping, which comes after
  // the sources, must not have been written. The directory b.ds.md is not listed because it is not
  // a regular file.
  EXPECT_EQ(FilesUnder(out), std::vector<std::string>{"a.ds.md"});
}

}  // namespace

namespace {

std::string RoundTripFixture(const std::string& name) {
  return std::string(DSC_FIXTURES) + "/decompile/" + name;
}

// compile -> decompile -> compile: the second compile, of the decompiled
// sources through the rebuilt mapping, gives the same EpisodeJSON bytes:
// the same steps, step ids, texts and asset URLs.
TEST(DscDecompileTest, RoundTripThroughCompile) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  struct Case {
    std::string name;
    std::string source;  // a file or a directory
  };
  const std::vector<Case> cases = {
      {"one episode", RoundTripFixture("story/main_01.ds")},
      {"a directory of episodes", RoundTripFixture("story")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = dir->Path("first.json");
    const std::string second = dir->Path("second.json");
    const std::string sources = dir->Path("sources");
    // Both cases use the same directory. The first leaves an episode.ds.md there, which the second
    // would otherwise compile as one more episode.
    fs::remove_all(sources);

    auto run = RunProgram(
        DSC_PATH, {"compile", c.source, "--assets", RoundTripFixture("assets.json"), "-o", first});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    ASSERT_EQ(run->exit_code, 0) << run->err;
    run = RunProgram(DSC_PATH, {"decompile", first, "-o", sources});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    ASSERT_EQ(run->exit_code, 0) << run->err;
    // A warning would mean that a step was dropped, and then the two compiled files could not be
    // expected to match.
    EXPECT_EQ(run->err.find("warning"), std::string::npos) << run->err;
    // Two files mean one source and the mapping, so the source has the fixed name episode.ds.md
    // and is compiled alone. With more files the whole directory is compiled, as in the second
    // case.
    const std::string recompile_target =
        FilesUnder(sources).size() == 2 ? sources + "/episode.ds.md" : sources;
    run = RunProgram(DSC_PATH, {"compile", recompile_target, "--assets",
                                sources + "/assets_mapping.json", "-o", second});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    ASSERT_EQ(run->exit_code, 0) << run->err;

    const std::string want = Read(first);
    // Shows that asset URLs really are in the output, so the comparison below covers the rebuilt
    // mapping. It also fails if the first file could not be read.
    EXPECT_NE(want.find("\"url\": \"https://cdn.example/story/bg/rooftop.png\""),
              std::string::npos);
    EXPECT_EQ(Read(second), want);
  }
}

// Links that stand in the output directory are replaced, never followed:
// the files they name keep their bytes. The directory itself may be a link.
TEST(DscDecompileTest, PlantedLinksAreReplacedNotFollowed) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  auto input = dir->Write("in.json", R"([{"episode_id": "x", "steps": []},
                                         {"episode_id": "y", "steps": []}])");
  ASSERT_TRUE(input.has_value()) << input.error().message();
  auto victim = dir->Write("victim/data.txt", "precious");
  auto mapping_victim = dir->Write("victim/mapping.txt", "also precious");
  ASSERT_TRUE(victim.has_value() && mapping_victim.has_value());
  // The output path is a link to real, and inside it one link is relative and one absolute. The
  // relative one resolves from real, where it stands. y.ds.md has no link, so it covers the plain
  // case in the same run.
  fs::create_directories(dir->path() / "real");
  fs::create_directory_symlink(dir->path() / "real", dir->path() / "out");
  fs::create_symlink("../victim/data.txt", dir->path() / "real/x.ds.md");
  fs::create_symlink(*mapping_victim, dir->path() / "real/assets_mapping.json");

  auto run = RunProgram(DSC_PATH, {"decompile", *input, "-o", dir->Path("out")});
  ASSERT_TRUE(run.has_value()) << run.error().message();
  EXPECT_EQ(run->exit_code, 0) << run->err;
  EXPECT_EQ(Read(*victim), "precious");
  EXPECT_EQ(Read(*mapping_victim), "also precious");
  for (const char* name : {"x.ds.md", "y.ds.md", "assets_mapping.json"}) {
    SCOPED_TRACE(name);
    // symlink_status looks at the entry itself. A plain is_regular_file on the path would follow a
    // surviving link to its target and pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir->path() / "real" / name)));
  }
  EXPECT_EQ(Read(dir->path() / "real/x.ds.md"), "@episode x \"Recovered Episode\" {\n\n}\n");
  EXPECT_EQ(FilesUnder(dir->path() / "real"),
            (std::vector<std::string>{"assets_mapping.json", "x.ds.md", "y.ds.md"}));
}

// A run over the output of an identical run prints the same lines and
// leaves every file as it was; a file whose bytes change is replaced.
TEST(DscDecompileTest, RepeatedRunLeavesUnchangedFilesAlone) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  const std::string first = R"([{"episode_id": "x", "steps": []},
                                {"episode_id": "y", "title": "Why", "steps": []}])";
  auto input = dir->Write("in.json", first);
  ASSERT_TRUE(input.has_value()) << input.error().message();
  const std::string out = dir->Path("out");
  const std::vector<std::string> names = {"x.ds.md", "y.ds.md", "assets_mapping.json"};
  const std::string lines = "wrote " + out + "/x.ds.md\nwrote " + out + "/y.ds.md\nwrote " + out +
                            "/assets_mapping.json\n";

  // Every run succeeds and prints the same lines, whatever it writes.
  const auto decompile = [&] {
    const auto run = RunProgram(DSC_PATH, {"decompile", *input, "-o", out});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 0) << run->err;
    EXPECT_EQ(run->err, lines);
  };
  ASSERT_NO_FATAL_FAILURE(decompile());
  // Backdated, so that a file written again could not keep its time by chance.
  const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  // Runs parallel to names, as does bytes: index 0 is x, 1 is y and 2 is the mapping.
  std::vector<struct stat> before(names.size());
  std::vector<std::string> bytes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = out + "/" + names[i];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    ASSERT_EQ(::stat(path.c_str(), &before[i]), 0);
    bytes.push_back(Read(path));
  }

  ASSERT_NO_FATAL_FAILURE(decompile());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string path = out + "/" + names[i];
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The inode and the time catch different things: a file renamed over the old one has a new
    // inode, while a rewrite in place keeps the inode but moves the time.
    EXPECT_EQ(after.st_ino, before[i].st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before[i].st_mtim.tv_sec);
    EXPECT_EQ(Read(path), bytes[i]);
  }

  // Same names, one title changed: only that file gets new bytes.
  ASSERT_TRUE(dir->Write("in.json", R"([{"episode_id": "x", "steps": []},
                                        {"episode_id": "y", "title": "Wye", "steps": []}])")
                  .has_value());
  ASSERT_NO_FATAL_FAILURE(decompile());
  EXPECT_EQ(Read(out + "/y.ds.md"), "@episode y \"Wye\" {\n\n}\n");
  struct stat changed {};
  ASSERT_EQ(::stat((out + "/y.ds.md").c_str(), &changed), 0);
  // The file still had its backdated time before this run, so any new write gives a different one.
  EXPECT_NE(changed.st_mtim.tv_sec, before[1].st_mtim.tv_sec);
  EXPECT_EQ(Read(out + "/x.ds.md"), bytes[0]);
  EXPECT_EQ(FilesUnder(out),
            (std::vector<std::string>{"assets_mapping.json", "x.ds.md", "y.ds.md"}));

  // Every episode changed: each file is replaced by a new one, and no
  // temporary file is left beside them.
  ASSERT_TRUE(dir->Write("in.json", R"([{"episode_id": "x", "title": "Ex", "steps": []},
                                        {"episode_id": "y", "title": "Why", "steps": []}])")
                  .has_value());
  ASSERT_NO_FATAL_FAILURE(decompile());
  EXPECT_EQ(Read(out + "/x.ds.md"), "@episode x \"Ex\" {\n\n}\n");
  // The title is back to Why, so y must have the same bytes as after the first run.
  EXPECT_EQ(Read(out + "/y.ds.md"), bytes[1]);
  // Each inode is the one the file had just before this run: x has not been replaced since the
  // first run, but y was replaced in the third. An older number would prove nothing, since the
  // file system may reuse it once the file is gone.
  const std::pair<std::string, ino_t> earlier[] = {{"x.ds.md", before[0].st_ino},
                                                   {"y.ds.md", changed.st_ino}};
  for (const auto& [name, inode] : earlier) {
    struct stat replaced {};
    ASSERT_EQ(::stat((out + "/" + name).c_str(), &replaced), 0);
    // The old file still exists while its replacement is being created, so the two cannot share an
    // inode number. Equal numbers would mean the file was rewritten in place.
    EXPECT_NE(replaced.st_ino, inode) << name;
  }
  EXPECT_EQ(FilesUnder(out),
            (std::vector<std::string>{"assets_mapping.json", "x.ds.md", "y.ds.md"}));
}

}  // namespace
