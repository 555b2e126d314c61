// talewick-eval's command dispatch.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace talewick {

// The usage text printed for no command, "help", "-h" and "--help".
extern const std::string_view kUsage;

// Runs one command: `arguments` exclude the program name. Only the caller
// prints the returned error.
[[nodiscard]] support::Status runWithIO(const std::vector<std::string>& arguments, std::istream& in,
                                        std::ostream& out, std::ostream& err_out);

}  // namespace talewick
