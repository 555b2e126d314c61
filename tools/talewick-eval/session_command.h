// The session command: play one response per invocation from a directory.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "support/result.h"

namespace talewick {

// `arguments` are those after "session".
[[nodiscard]] support::Status sessionCmd(const std::vector<std::string>& arguments,
                                         std::istream& in, std::ostream& out,
                                         std::ostream& err_out);

}  // namespace talewick
