/*
 * Runs dsc fix on small scripts written to a temporary directory and checks the messages, the exit
 * code and the bytes left on disk. The fixture class creates the directory before each test; a
 * test then writes a source, runs the program on it and reads the files back. Repairs are reported
 * as "fixed:" and do not affect the exit code, while problems left in the text and failed writes
 * give 1. Much of the rest concerns how the result reaches the disk: in place, through a link, to
 * another file, or not at all with --check. Several tests change permissions or owners, and some
 * of them behave differently when run as root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFileBytes;
using test_support::RunProgram;
using test_support::TempDir;

std::string fixFixture(const std::string& name) {
  return std::string(DSC_FIXTURES) + "/fix/" + name;
}

// A file that cannot be read comes back as empty text, which a comparison with non-empty text such
// as kClean then reports as a difference.
std::string readOrEmpty(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return bytes ? *bytes : std::string();
}

// The inode tells whether a path still leads to the same file or to a replacement; the mode tells
// whether the permissions survived.
struct FileIdentity {
  ino_t inode = 0;
  mode_t mode = 0;
};

// Masking with 07777 drops the file type bits, so that the result compares directly with octal
// values such as 0600. stat follows symbolic links. If it fails, the check is recorded and zeros
// are returned.
FileIdentity identityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {info.st_ino, static_cast<mode_t>(info.st_mode & 07777)};
}

// Serves both as input that needs no repair and as the expected result for the variants with CRLF
// line endings, a byte order mark or trailing spaces.
const std::string kClean = "@malia happy\n@gate {\n  @next ep2\n}\n";
// Has no line number, unlike the "@wait" error, because it reports something absent from the whole
// text.
const std::string kMissingGate =
    "error: missing @gate block — every episode must declare routing\n";
// The fixtures above are fragments, not whole episodes, so the fixed text
// never parses; fix says so after its own findings.
const std::string kMaliaDoesNotParse =
    "warning: fixed text still does not parse: line 1 col 2: expected 'episode', got \"malia\"\n";

// Gives each test its own temporary directory, a helper that writes a source into it and one that
// runs dsc fix, so that a test can change permissions or leave files behind without touching
// another's.
class DscFixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = TempDir::Create();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may dereference
    // dir_ without checking it.
    ASSERT_TRUE(created.has_value()) << created.error().message();
    dir_.emplace(std::move(*created));
  }

  // Returns the full path, or records a failure and returns an empty one. Loops call it again with
  // the same name and rely on the earlier content being replaced.
  std::string write(const std::string& name, const std::string& bytes) {
    auto path = dir_->Write(name, bytes);
    EXPECT_TRUE(path.has_value()) << path.error().message();
    return path ? *path : std::string();
  }

  // Puts "fix" before the arguments and keeps their order, which some tests depend on. If the
  // program could not be run, the failure is recorded and the exit code is -1, which no test here
  // expects.
  test_support::ProgramRun fix(const std::vector<std::string>& args,
                               const test_support::RunOptions& options = {}) {
    std::vector<std::string> all = {"fix"};
    all.insert(all.end(), args.begin(), args.end());
    auto run = RunProgram(DSC_PATH, all, "", options);
    EXPECT_TRUE(run.has_value()) << run.error().message();
    return run ? *run : test_support::ProgramRun{-1, "", ""};
  }

  // Empty until SetUp fills it, because creating the directory can fail.
  std::optional<TempDir> dir_;
};

TEST_F(DscFixTest, LegacyEpisodeToOutputFile) {
  const std::string input = readOrEmpty(fixFixture("legacy.ds"));
  const std::string source = write("legacy.ds", input);
  const std::string output = dir_->Path("out.ds.md");
  const auto run = fix({source, "-o", output});
  EXPECT_EQ(run.out, "");
  // The golden file holds the findings alone; the "wrote" line is added here because the temporary
  // path changes with each run.
  EXPECT_EQ(run.err, readOrEmpty(fixFixture("legacy.stderr")) + "wrote " + output + "\n");
  EXPECT_EQ(run.exit_code, 1);  // the fixture keeps problems the fixer cannot repair
  EXPECT_EQ(readOrEmpty(output), readOrEmpty(fixFixture("legacy.fixed.ds")));
  // With -o the source must stay byte for byte as it was.
  EXPECT_EQ(readOrEmpty(source), input);
}

TEST_F(DscFixTest, InPlaceKeepsPermissionBits) {
  const std::string path = write("episode.ds", "@Malia happy  \n@gate {\n  @next ep2\n}\n");
  // 0600 is narrower than the 0644 of a usual new file, so a replacement that took default
  // permissions would show up in the mode check below.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const auto run = fix({path});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "fixed: line 1: stripped trailing whitespace\n"
            "fixed: line 1: character name casing @Malia → @malia\n" +
                kMaliaDoesNotParse + "wrote " + path + "\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(readOrEmpty(path), kClean);
  EXPECT_EQ(identityOf(path).mode, 0600u);
  // Counts the directory entries; the iterator leaves out "." and "..", so 1 is the episode
  // itself.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_->path()), {}).size(), 1u)
      << "no temporary file is left behind";
}

TEST_F(DscFixTest, InPlaceThroughSymbolicLinkKeepsTheLink) {
  const std::string real = write("real.ds", "@Malia happy\n@gate\n");
  const std::string link = dir_->Path("link.ds");
  fs::create_symlink(real, link);
  const auto run = fix({link});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // is_symlink looks at the link and not at its target. With the next check it shows that the file
  // behind the link was changed and the link was not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readOrEmpty(real), "@malia happy\n@gate\n");
}

TEST_F(DscFixTest, NothingToRepairRewritesSilently) {
  const std::string path = write("clean.ds", kClean);
  // The content is the same before and after, so the inode is what reveals a write: a new number
  // means that a new file took over the name.
  const ino_t before = identityOf(path).inode;
  const auto run = fix({path});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kMaliaDoesNotParse);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(readOrEmpty(path), kClean);
  EXPECT_NE(identityOf(path).inode, before) << "the file is written even when unchanged";
}

TEST_F(DscFixTest, SilentRepairsAreWrittenWithoutMessages) {
  // Line endings are normalised without a message, so nothing is printed.
  const std::string path = write("crlf.ds", "@malia happy\r\n@gate {\r\n  @next ep2\r\n}\r\n");
  const auto run = fix({path});
  EXPECT_EQ(run.err, kMaliaDoesNotParse);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(readOrEmpty(path), kClean);
}

TEST_F(DscFixTest, OutputFileIsAnnouncedEvenWithoutRepairs) {
  const std::string path = write("clean.ds", kClean);
  const std::string output = dir_->Path("copy.ds.md");
  const auto run = fix({"-o", output, path});
  EXPECT_EQ(run.err, kMaliaDoesNotParse + "wrote " + output + "\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(readOrEmpty(output), kClean);
  // umask can be read only by setting it, so it is set to 0 and put straight back. With a mask of
  // 022 the expected mode is 0644, with 077 it is 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(identityOf(output).mode, 0644u & ~mask);
}

TEST_F(DscFixTest, OutputFileIsTruncated) {
  const std::string path = write("clean.ds", kClean);
  // The old content is far longer than kClean, so a tail left over from it would make the
  // comparison fail.
  const std::string output = write("old.ds.md", std::string(4096, 'x'));
  const auto run = fix({path, "-o", output});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(readOrEmpty(output), kClean);
}

TEST_F(DscFixTest, CheckBeforeOrAfterTheFileWritesNothing) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> flags_before;
    std::vector<std::string> flags_after;
    std::string want_err;
    int want_exit;
  };
  // Both inputs need the same name repair. The second also lacks a gate and uses "@wait", neither
  // of which is repaired, so its exit code is 1.
  const std::string repairable = "@Malia happy\n@gate\n";
  const std::string broken = "@Malia happy\n@wait 2\n";
  const std::string repair =
      "fixed: line 1: character name casing @Malia → @malia\n" + kMaliaDoesNotParse;
  const std::vector<Case> cases = {
      {"repairs only, check after", repairable, {}, {"--check"}, repair, 0},
      {"repairs only, check before", repairable, {"--check"}, {}, repair, 0},
      {"errors, check before",
       broken,
       {"--check"},
       {},
       "fixed: line 1: character name casing @Malia → @malia\n" + kMissingGate +
           "error: line 2: old-format syntax \"@wait\" detected — use @pause\n" +
           kMaliaDoesNotParse,
       1},
      {"check wins over -o", repairable, {"-o", dir_->Path("ignored.ds")}, {"--check"}, repair, 0},
      // "-o" takes the next argument whatever it is; as its value "--check"
      // still asks for the dry run, and the file after it is the target.
      {"check as the value of -o", repairable, {"-o", "--check"}, {}, repair, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case starts from a freshly written file, and the comparison at the end of the loop body
    // shows that the dry run left it alone.
    const std::string path = write("episode.ds", test.input);
    std::vector<std::string> args = test.flags_before;
    args.push_back(path);
    args.insert(args.end(), test.flags_after.begin(), test.flags_after.end());
    const auto run = fix(args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, test.want_err);
    EXPECT_EQ(run.exit_code, test.want_exit);
    EXPECT_EQ(readOrEmpty(path), test.input);
    // Named as the -o target in one of the cases; --check must keep it from being created.
    EXPECT_FALSE(fs::exists(dir_->Path("ignored.ds")));
  }
}

TEST_F(DscFixTest, ByteOrderMarkIsRemoved) {
  // These three bytes are the UTF-8 encoding of U+FEFF, placed before text that is otherwise
  // clean.
  const std::string path = write("bom.ds", "\xEF\xBB\xBF" + kClean);
  const auto run = fix({path});
  EXPECT_EQ(run.err, "fixed: stripped UTF-8 BOM\n" + kMaliaDoesNotParse + "wrote " + path + "\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(readOrEmpty(path), kClean);
}

TEST_F(DscFixTest, ErrorsAreReportedAfterRepairsAndStillWritten) {
  // The name can be repaired, "@wait" cannot. The repaired text is still written and announced,
  // and the remaining errors decide the exit code.
  const std::string path = write("episode.ds", "@Malia happy\n@wait\n");
  const auto run = fix({path});
  EXPECT_EQ(run.err, "fixed: line 1: character name casing @Malia → @malia\n" + kMissingGate +
                         "error: line 2: old-format syntax \"@wait\" detected — use @pause\n" +
                         kMaliaDoesNotParse + "wrote " + path + "\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(readOrEmpty(path), "@malia happy\n@wait\n");
}

TEST_F(DscFixTest, ErrorsWithoutRepairsAreNotAnnounced) {
  const std::string path = write("episode.ds", "@wait\n");
  const auto run = fix({path});
  // No "wrote" line is expected because nothing was repaired; compare the test above, where one
  // repair is enough for the announcement.
  EXPECT_EQ(run.err, kMissingGate +
                         "error: line 1: old-format syntax \"@wait\" detected — use "
                         "@pause\n"
                         "warning: fixed text still does not parse: line 1 col 2: expected "
                         "'episode', got \"wait\"\n");
  EXPECT_EQ(run.exit_code, 1);
}

// A repair that cannot mend the structure must not pass for one: the
// missing closing braces are appended, but the text still fails to parse,
// and fix says so without changing its outcome.
TEST_F(DscFixTest, FixedTextIsParsedOnce) {
  struct Case {
    const char* name;
    std::string input;
    std::string want_err;
  };
  const std::vector<Case> cases = {
      {"a whole episode that parses gets no warning",
       "@episode ep1 \"T\" {\n  NARRATOR: Hi.\n  @gate { @end complete }\n}\n", ""},
      {"braces appended, still unparseable",
       "@episode ep1 \"T\" {\n  @bg\n  @gate { @end complete }\n",
       "fixed: appended 1 missing closing }\n"
       "warning: fixed text still does not parse: line 3 col 3: expected IDENT, got AT "
       "(\"@\")\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = write("episode.ds", test.input);
    // With --check the file is not written, so no "wrote" line has to be allowed for in the
    // expected text.
    const auto run = fix({path, "--check"});
    EXPECT_EQ(run.err, test.want_err);
    EXPECT_EQ(run.exit_code, 0);
  }
}

TEST_F(DscFixTest, MissingTargetAndUnreadableFile) {
  const std::string missing = dir_->Path("missing.ds");
  struct Case {
    std::vector<std::string> args;
    std::string want_err;
  };
  // In the third case x.ds is the value of -o and does not count as the file to fix.
  const std::vector<Case> cases = {
      {{}, "error: fix requires a file argument\n"},
      {{"--check"}, "error: fix requires a file argument\n"},
      {{"-o", "x.ds"}, "error: fix requires a file argument\n"},
      {{missing}, "error: open " + missing + ": no such file or directory\n"},
  };
  for (const Case& test : cases) {
    const auto run = fix(test.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, test.want_err);
    EXPECT_EQ(run.exit_code, 1);
  }
}

TEST_F(DscFixTest, OutputWriteFailure) {
  const std::string path = write("episode.ds", "@Malia happy\n@gate\n");
  // The directory "absent" is never created. The output goes through a temporary file beside its
  // target, so creating that file is the step that fails, and the message shows its name pattern.
  const std::string output = dir_->Path("absent/out.ds");
  const auto run = fix({path, "-o", output});
  EXPECT_EQ(run.err, "fixed: line 1: character name casing @Malia → @malia\n" + kMaliaDoesNotParse +
                         "error writing output: createtemp " + dir_->Path("absent/.out.ds.tmp-*") +
                         ": no such file or directory\n");
  EXPECT_EQ(run.exit_code, 1);
  // The repairs were already reported when the write failed, but the source must not have received
  // them.
  EXPECT_EQ(readOrEmpty(path), "@Malia happy\n@gate\n");
}

TEST_F(DscFixTest, InPlaceWriteFailureKeepsTheOriginal) {
  const std::string path = write("episode.ds", "@Malia happy\n@gate\n");
  fs::permissions(path, fs::perms::owner_write | fs::perms::owner_read | fs::perms::group_read |
                            fs::perms::others_read);
  // Everyone may read the directory, nobody may write to it; the program
  // runs unprivileged, so that this binds under root as well.
  fs::permissions(dir_->path(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  test_support::RunOptions options;
  options.unprivileged = true;
  const auto run = fix({path}, options);
  // Write permission comes back before the checks, because without it an ordinary user could not
  // remove the files in the directory.
  fs::permissions(dir_->path(), fs::perms::owner_all);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("error writing output: "), std::string::npos) << run.err;
  EXPECT_EQ(readOrEmpty(path), "@Malia happy\n@gate\n");
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_->path()), {}).size(), 1u);
}

// In place, fix writes where a plain write would be allowed and nowhere
// else, even though the replacement itself only needs the directory: here
// everyone may write the directory. The program runs unprivileged (as the
// user nobody when the test runs as root), so the refusal binds there too.
TEST_F(DscFixTest, InPlaceRefusesAFileTheUserCouldNotWrite) {
  fs::permissions(dir_->path(), fs::perms::all);
  struct Case {
    const char* name;
    mode_t mode;
  };
  // 0444 denies writing to everyone but root. 0644 denies it to users other than the owner, so
  // that case needs a root-owned file and a program running as another user.
  for (const Case& c : {Case{"read_only.ds", 0444}, Case{"others.ds", 0644}}) {
    SCOPED_TRACE(c.name);
    const std::string path = write(c.name, "@Malia happy\n@gate\n");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // "others.ds" belongs to the test's user; refused only for someone else.
    if (c.mode == 0644 && ::geteuid() != 0) continue;
    test_support::RunOptions options;
    options.unprivileged = true;
    const auto run = fix({path}, options);
    EXPECT_EQ(run.exit_code, 1);
    // Only the end is compared, since the repair messages come before the write error.
    EXPECT_TRUE(run.err.ends_with("error writing output: open " + path + ": permission denied\n"))
        << run.err;
    EXPECT_EQ(readOrEmpty(path), "@Malia happy\n@gate\n");
  }
  // The loop writes each file before it may skip the run, so two entries are expected whoever runs
  // the test.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_->path()), {}).size(), 2u)
      << "no temporary file is left behind";
}

// Root may write any file, as a plain write would, and the file keeps its
// owner, group and bits; anyone else keeps them as far as they may.
TEST_F(DscFixTest, InPlaceKeepsOwnerGroupAndBits) {
  const std::string path = write("episode.ds", "@Malia happy  \n@gate {\n  @next ep2\n}\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // someone else's file
  } else {
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);  // writable by its owner, the test's user
  }
  // Taken after the owner and mode are set and before the run, so that it holds exactly what the
  // replacement must reproduce.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const auto run = fix({path});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(readOrEmpty(path), kClean);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
}

// A file with hard links is not split by a replacement: it is refused, and
// -o is the way out.
TEST_F(DscFixTest, InPlaceRefusesAFileWithHardLinks) {
  const std::string path = write("episode.ds", "@Malia happy\n@gate\n");
  const std::string other = dir_->Path("other.ds");
  // Both names now lead to one inode with a link count of 2. Replacing the file under one name
  // would leave the other with the old text.
  fs::create_hard_link(path, other);
  const auto run = fix({path});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.ends_with("error writing output: " + path +
                                " has 2 hard links, which replacing it would split; write to "
                                "another file with -o\n"))
      << run.err;
  EXPECT_EQ(readOrEmpty(path), "@Malia happy\n@gate\n");
  EXPECT_EQ(fs::hard_link_count(path), 2u);
  // Writing elsewhere only reads the source, so it succeeds and the two names stay linked.
  const auto elsewhere = fix({path, "-o", dir_->Path("fixed.ds")});
  EXPECT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
  EXPECT_NE(readOrEmpty(dir_->Path("fixed.ds")), "");
  EXPECT_EQ(fs::hard_link_count(path), 2u);
}

}  // namespace
