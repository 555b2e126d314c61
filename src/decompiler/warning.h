// A finding that the decompiler reports without failing.
#pragma once

#include <string>

namespace decompiler {

struct Warning {
  std::string Message;
};

}  // namespace decompiler
