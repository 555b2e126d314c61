/*
 * Expands the shared type list into a switch; a value outside it prints as ILLEGAL.
 */
#include "token/token.h"

namespace token {

std::string_view TypeName(Type type) {
  switch (type) {
#define DUSK_TOKEN_NAME(name, text) \
  case Type::name:                  \
    return text;
    DUSK_TOKEN_TYPES(DUSK_TOKEN_NAME)
#undef DUSK_TOKEN_NAME
  }
  return "ILLEGAL";
}

}  // namespace token
