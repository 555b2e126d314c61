// End-to-end tests of dsc on input that is not a plain file: devices that
// never end, pipes that never get a writer, files too large for memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::TempDir;

// Long enough for a loaded machine, far shorter than a read of /dev/zero
// to the memory limit or a wait on a pipe without writer.
constexpr std::chrono::milliseconds kTimeLimit{20000};

TEST(DscIrregularInputTest, EveryCommandRefusesADeviceOrAPipe) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  const std::string fifo = dir->Path("pipe.ds");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir->Path("zero.ds");
  fs::create_symlink("/dev/zero", link);

  for (const char* command : {"compile", "validate", "fix", "decompile"}) {
    for (const std::string& path : {std::string("/dev/zero"), link, fifo}) {
      SCOPED_TRACE(std::string(command) + " " + path);
      RunOptions options;
      options.time_limit = kTimeLimit;
      auto run = RunProgram(DSC_PATH, {command, path, "-o", dir->Path("out")}, "", options);
      ASSERT_TRUE(run.has_value()) << run.error().message();
      EXPECT_EQ(run->exit_code, 1);
      const std::string reason = path + ": not a regular file\n";
      EXPECT_TRUE(run->err.starts_with("error: ") && run->err.ends_with(reason)) << run->err;
      EXPECT_FALSE(fs::exists(dir->Path("out")));
    }
  }
}

// In a directory compile, a pipe or a link to a device that is named like a
// source stops the walk with an error instead of hanging or filling memory.
TEST(DscIrregularInputTest, DirectoryCompileStopsAtAPipeOrADevice) {
  struct Case {
    const char* name;
    bool fifo;
  };
  for (const Case& c : {Case{"a.ds", true}, Case{"b.ds.md", false}}) {
    SCOPED_TRACE(c.name);
    auto dir = TempDir::Create();
    ASSERT_TRUE(dir.has_value()) << dir.error().message();
    auto good = dir->Write("story/c.ds", "@episode main:01 \"One\" {\n}\n");
    ASSERT_TRUE(good.has_value()) << good.error().message();
    const std::string irregular_path = dir->Path(std::string("story/") + c.name);
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(irregular_path.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", irregular_path);
    }
    RunOptions options;
    options.time_limit = kTimeLimit;
    auto run = RunProgram(DSC_PATH, {"compile", dir->Path("story")}, "", options);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_EQ(run->err, "error: read " + irregular_path + ": read " + irregular_path +
                            ": not a regular file\n");
    EXPECT_EQ(run->out, "");
  }
}

// A file larger than the memory the process may have ends in an error with
// a message, not in an abort.
TEST(DscIrregularInputTest, FileLargerThanMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#else
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  const std::string huge = dir->Path("huge.ds");
  {
    auto file = dir->Write("huge.ds", "");
    ASSERT_TRUE(file.has_value()) << file.error().message();
  }
  // Sparse: eight gigabytes on paper, nothing on disk.
  ASSERT_EQ(::truncate(huge.c_str(), off_t{8} << 30), 0);
  for (const char* command : {"compile", "validate", "fix", "decompile"}) {
    SCOPED_TRACE(command);
    // One gigabyte of address space holds the program, never the file.
    auto run = RunProgram("/bin/sh", {"-c", "ulimit -v 1048576 && exec \"$0\" \"$1\" \"$2\"",
                                      DSC_PATH, command, huge});
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_TRUE(run->err.starts_with("error: read ") &&
                run->err.ends_with(huge + ": out of memory\n"))
        << run->err;
  }
#endif
}

// An output that names an input, by its own name, another spelling or a
// hard link, is refused before anything is written.
TEST(DscIrregularInputTest, OutputThatNamesAnInputIsRefused) {
  auto dir = TempDir::Create();
  ASSERT_TRUE(dir.has_value()) << dir.error().message();
  const std::string source_text = "@episode main:01 \"One\" {\n}\n";
  const std::string source = dir->MustWrite("st.ds", source_text);
  const std::string mapping = dir->MustWrite("assets.json", "{}");
  const std::string hard_link = dir->Path("again.ds");
  fs::create_hard_link(source, hard_link);
  const std::string json =
      dir->MustWrite("out/assets_mapping.json", R"({"episode_id": "x", "steps": []})");
  struct Case {
    std::vector<std::string> arguments;
    std::string want_err;
    std::string kept;
  };
  const Case cases[] = {
      {{"compile", source, "-o", source},
       "error: output " + source + " is the same file as input " + source + "\n",
       source},
      {{"compile", source, "-o", hard_link},
       "error: output " + hard_link + " is the same file as input " + source + "\n",
       source},
      {{"compile", source, "--assets", mapping, "-o", dir->Path("./assets.json")},
       "error: output " + dir->Path("./assets.json") + " is the same file as input " + mapping +
           "\n",
       mapping},
      {{"decompile", json, "-o", dir->Path("out")},
       "error: output " + json + " is the same file as input " + json + "\n",
       json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_err);
    const std::string before = test_support::MustRead(c.kept);
    auto run = RunProgram(DSC_PATH, c.arguments);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->exit_code, 1);
    EXPECT_EQ(run->err, c.want_err);
    EXPECT_EQ(test_support::MustRead(c.kept), before);
  }
}

}  // namespace
