// dsc: the Dusk Script toolchain. A thin dispatcher over the command table;
// each command lives in its own file.
#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"

namespace dsc {
namespace {

constexpr std::string_view kUsage =
    "dsc - Vavozadozor interpreter\n"
    "\n"
    "Usage:\n"
    "  dsc compile <file.ds|file.ds.md|dir/> [--assets mapping.json] [-o output.json] [-j N]\n"
    "  dsc decompile <output.json> [-o output-dir]  Rebuild .ds.md + assets_mapping.json\n"
    "  dsc validate <file.ds|file.ds.md> [--assets mapping.json]\n"
    "  dsc fix <file.ds|file.ds.md> [-o output.ds.md]     Fix and write (in-place if no -o)\n"
    "  dsc fix <file.ds|file.ds.md> --check            Dry run: report issues, don't write\n"
    "  dsc graph <file|dir|story.json> [--format dot|mermaid|json] [--level episodes|choices]\n"
    "            [--coverage report.json] [-o output]  Draw episodes, gates and endings\n"
    "  dsc stats <file|dir|story.json> [--format text|json|csv] [--wpm N]  Count words per "
    "speaker\n"
    "  dsc check <file|dir> [--assets mapping.json] [--format text|json|sarif] [--strict]\n"
    "  dsc lsp [--stdio]                            Serve editors (Language Server Protocol)\n"
    "  dsc version                                  Print the version and the commit\n";

struct Command {
  std::string_view name;
  int (*run)(Arguments arguments, Streams streams);
};

constexpr Command kCommands[] = {
    {"compile", RunCompile}, {"decompile", RunDecompile}, {"validate", RunValidate},
    {"fix", RunFix},         {"graph", RunGraph},         {"stats", RunStats},
    {"version", RunVersion}, {"check", RunCheck},         {"lsp", RunLsp},
};

int run(std::span<const std::string> arguments, Streams streams) {
  if (!arguments.empty()) {
    for (const Command& command : kCommands) {
      if (arguments.front() == command.name) return command.run(arguments.subspan(1), streams);
    }
  }
  streams.err << kUsage;
  return 1;
}

}  // namespace
}  // namespace dsc

int main(int argc, char** argv) {
  // Directory compiles allocate on every worker thread. glibc grows a
  // thread's heap a few pages at a time, and each growth is an mprotect call
  // that takes the process's memory lock, so workers queue behind each other.
  // Growing by a larger step costs no memory until the pages are touched.
  constexpr int kHeapGrowthBytes = 64 << 20;
  ::mallopt(M_TOP_PAD, kHeapGrowthBytes);
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = 1;
  try {
    status = dsc::run(arguments, dsc::Streams{std::cout, std::cerr, STDOUT_FILENO});
  } catch (const std::bad_alloc&) {
    // What the libraries can foresee comes back as an error value; memory
    // running out anywhere else still ends the run with a message.
    std::cerr << "error: out of memory\n";
    status = 1;
  }
  std::cout.flush();
  if (!std::cout.good()) {
    std::cerr << "error: write standard output failed\n";
    return 1;
  }
  return status;
}
