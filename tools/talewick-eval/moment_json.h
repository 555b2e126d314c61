// The JSON object a session command prints for one call: whether the
// response was accepted (and why not), the moment now waiting as the
// experience trace encodes visible moments, what it expects, the account as
// the screen shows it, and whether the story is done.
#pragma once

#include <string>
#include <string_view>

#include "player/moment.h"

namespace talewick {

struct MomentReply {
  bool Accepted = true;
  std::string Reason;  // the engine's refusal, when not accepted
  const player::Moment* Moment = nullptr;
  bool Done = false;
};

// Two-space JSON and a final line break.
[[nodiscard]] std::string MomentReplyJSON(const MomentReply& reply);

}  // namespace talewick
