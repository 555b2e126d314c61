// A file-replacement step list that fails one chosen step after the bytes
// are written, for tests of the atomic writers' ways out.
#pragma once

#include <string>

#include "support/atomic_file.h"
#include "support/result.h"
#include "temp_dir.h"

namespace test_support {

class FailingSteps : public support::ReplaceSteps {
 public:
  enum class Stage { kSync, kRename };
  explicit FailingSteps(Stage stage) : stage_(stage) {}

  support::Status Sync(int fd, const std::string& temporary_path) override {
    if (stage_ == Stage::kSync) return support::Fail("sync " + temporary_path + ": injected");
    return ReplaceSteps::Sync(fd, temporary_path);
  }
  // Records the temporary file and what it holds by now, so that tests can
  // check every byte was written before the rename.
  support::Status Rename(const std::string& temporary_path, const std::string& path) override {
    seen_temporary = temporary_path;
    temporary_contents = ReadFileBytes(temporary_path).value_or("<unreadable>");
    if (stage_ == Stage::kRename) return support::Fail("rename: injected");
    return ReplaceSteps::Rename(temporary_path, path);
  }

  std::string seen_temporary;
  std::string temporary_contents;

 private:
  Stage stage_;
};

}  // namespace test_support
