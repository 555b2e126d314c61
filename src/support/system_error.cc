/*
 * Builds error messages from errno values, lowering only a leading A to Z of the system's text.
 */
#include "support/system_error.h"

#include <cstring>

#include "support/strings.h"

namespace support {

std::string SystemErrorText(int error_number) {
  // Copied at once, since a later strerror call may overwrite its buffer.
  std::string text = std::strerror(error_number);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error SystemError(std::string_view operation, std::string_view path, int error_number) {
  return Error(Cat(operation, " ", path, ": ", SystemErrorText(error_number)));
}

}  // namespace support
