// The "%q" form of messages: a text in double quotes with backslash escapes.
//
// Hand-written because the exact bytes appear in user-facing messages:
// \a \b \f \n \r \t \v \\ \" as short escapes, other control characters and
// invalid bytes as \xNN, other unprintable code points as \uNNNN or
// \UNNNNNNNN, lowercase hexadecimal, everything printable as itself.
#pragma once

#include <string>
#include <string_view>

namespace support {

std::string Quote(std::string_view text);

}  // namespace support
