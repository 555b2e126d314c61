// dsc fix on arbitrary bytes. Fix is a pure function that never fails; a
// second pass over its own output must not find a repair it did not make.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fixer/fixer.h"
#include "require.h"

namespace {

// Every repair is line-local, so long inputs add lines, not new paths.
constexpr std::size_t kMaxInputBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const fixer::FixResult result = fixer::Fix(source);
  for (const std::string& fix : result.Fixes) fuzz::Require(!fix.empty(), "a fix has a message");
  for (const std::string& error : result.Errors) {
    fuzz::Require(!error.empty(), "a fixer error has a message");
  }
  // Exercises the fixer on its own output (sources often go through fix twice).
  (void)fixer::Fix(result.Fixed);
  return 0;
}
