#include "player/text.h"

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace player {

std::string Normal(std::string_view name) { return support::ToUpper(support::TrimSpace(name)); }

std::string NormalAttribute(std::string_view name) { return Normal(name); }

}  // namespace player
