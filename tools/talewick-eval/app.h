// talewick-eval's command dispatch.
#pragma once

#include <string_view>

#include "commands.h"
#include "support/result.h"

namespace talewick {

// The usage text printed for no command, "help", "-h" and "--help".
extern const std::string_view kUsage;

// Runs one command: `arguments` exclude the program name. Only the caller
// prints the returned error.
[[nodiscard]] support::Status Run(Arguments arguments, Streams streams);

}  // namespace talewick
