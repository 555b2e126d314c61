// What a moment takes as a response, for callers that answer moments
// without a terminal: the option ids with their numbers, the action words,
// the allocation form, and whether a bare Enter (an empty response) does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/writer.h"
#include "player/moment.h"

namespace player {

struct ExpectedOption {
  std::int64_t Number = 0;  // 1-based, as the screen numbers the options
  std::string ID;

  friend bool operator==(const ExpectedOption&, const ExpectedOption&) = default;
};

struct Expected {
  bool Enter = false;                   // an empty response is accepted
  std::vector<ExpectedOption> Options;  // choice moments
  std::vector<std::string> Actions;     // words the moment accepts (ignoring case)
  std::string Allocation;               // level_up moments: the form of an allocation

  friend bool operator==(const Expected&, const Expected&) = default;
};

// The responses the engine accepts at the moment (Respond's table); an end
// moment expects nothing.
[[nodiscard]] Expected ExpectedOf(const Moment& moment);

// {"enter": ..., "options": [...], "actions": [...], "allocation": ...};
// empty members are left out.
void WriteExpected(json::Writer& writer, const Expected& expected);

}  // namespace player
