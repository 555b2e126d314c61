/*
 * Builds the reply object in a fixed member order, leaving out what does not apply.
 */
#include "moment_json.h"

#include "json/writer.h"
#include "player/expects.h"
#include "player/visible.h"

namespace talewick {

std::string MomentReplyJSON(const MomentReply& reply) {
  json::Writer writer;
  writer.BeginObject();
  writer.BoolMember("accepted", reply.Accepted);
  // An accepted reply has no "reason" member, even if Reason is set.
  if (!reply.Accepted) writer.StringMember("reason", reply.Reason);
  // With no moment, "moment", "expects" and "account" are all absent, not null.
  if (reply.Moment != nullptr) {
    const player::VisibleMoment visible = player::VisibleMomentOf(*reply.Moment);
    writer.Key("moment");
    player::WriteVisibleMoment(writer, visible);
    writer.Key("expects");
    player::WriteExpected(writer, player::ExpectedOf(*reply.Moment));
    writer.Key("account");
    player::WriteVisibleAccount(writer, visible.Account);
  }
  writer.BoolMember("done", reply.Done);
  writer.EndObject();
  std::string text = writer.Take();
  text += '\n';
  return text;
}

}  // namespace talewick
