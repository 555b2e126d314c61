// Texts for system errors in the style of the toolchain's messages.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace support {

// The system's description of an errno value, starting with a lower-case
// letter like every other message ("no such file or directory").
std::string SystemErrorText(int error_number);

// "<operation> <path>: <system text>", for example
// "open story.ds: no such file or directory".
Error SystemError(std::string_view operation, std::string_view path, int error_number);

}  // namespace support
