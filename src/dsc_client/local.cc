/*
 * Stages the script and optional mapping in a fresh workspace, runs the binary over them and
 * returns the text of the file it wrote. A step that fails returns at once, with its stage named
 * in the error. The workspace is a local object, so each return after its creation also deletes
 * the staged files; the result is therefore read into memory first.
 */
#include "dsc_client/local.h"

#include "dsc_client/workspace.h"
#include "json/reader.h"
#include "support/read_file.h"
#include "support/strings.h"

namespace dsc_client {

support::Result<std::string> Local::Compile(std::string_view script,
                                            std::string_view assets) const {
  const std::string binary(support::TrimSpace(Binary));
  if (binary.empty()) return support::Fail("local dsc binary is required");

  auto workspace = Workspace::Create();
  if (!workspace) return support::WrapFailure(workspace, "create compiler workspace");

  if (auto staged = workspace->WriteOwnerOnly("episode.ds", script); !staged) {
    return support::Fail(staged.error().Wrap("stage Dusk Script"));
  }
  std::vector<std::string> arguments = {"compile", workspace->File("episode.ds").string(), "-o",
                                        workspace->File("episode.json").string()};
  if (!assets.empty()) {
    if (auto staged = workspace->WriteOwnerOnly("assets.json", assets); !staged) {
      return support::Fail(staged.error().Wrap("stage assets mapping"));
    }
    arguments.push_back("--assets");
    arguments.push_back(workspace->File("assets.json").string());
  }

  const RunOutcome outcome = Runner ? Runner(binary, arguments) : RunCommand(binary, arguments);
  if (!outcome.Exit) {
    std::string detail(support::TrimSpace(outcome.Output));
    // A child that printed nothing leaves only the runner's own error text, such as "exit status
    // 2".
    if (detail.empty()) detail = outcome.Exit.error().message();
    // With RunCommand, a child printing 1048676 bytes keeps the first 1048576 and reports 100
    // dropped.
    if (outcome.Dropped > 0) {
      detail = support::Cat(detail, "\n(", outcome.Dropped, " more bytes of dsc output dropped)");
    }
    return support::Fail(support::Cat("dsc compile failed: ", detail));
  }

  auto compiled =
      support::ReadWholeFile(workspace->File("episode.json").string(), kMaxOutputDocumentBytes);
  if (!compiled) return support::WrapFailure(compiled, "read dsc output");
  // Exit status 0 does not prove the file holds JSON.
  if (!json::IsWellFormed(*compiled)) return support::Fail("dsc returned invalid JSON");
  // Whatever dsc printed on success (its warnings) is not the caller's business.
  return std::move(*compiled);
}

}  // namespace dsc_client
