// The spoiler-safe projection of a moment: what the reader could see on the
// screen at that moment and nothing more. The terminal loop hands it to its
// observer and the experience trace stores it, so it never carries media
// addresses, option branches, conditions, gates, or account details that
// were not on the screen.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"
#include "player/moment.h"

namespace player {

struct VisibleLine {
  std::string Kind;
  std::string Text;
  std::string EpisodeID;
  bool PreviewURLAvailable = false;  // the line had a URL; the URL is not kept

  friend bool operator==(const VisibleLine&, const VisibleLine&) = default;
};

struct VisibleOption {
  std::string ID;
  std::string Mode;
  std::string Text;
  std::string CheckAttr;     // brave options with a check only
  std::int64_t CheckDC = 0;  // truncated toward zero

  friend bool operator==(const VisibleOption&, const VisibleOption&) = default;
};

struct VisibleCheck {
  std::string Attr;
  std::int64_t AttrValue = 0;
  std::int64_t Roll = 0;
  std::int64_t Modifier = 0;
  std::int64_t Total = 0;
  std::int64_t DC = 0;
  bool Success = false;
  std::int64_t Reroll = 0;
  bool Guaranteed = false;

  friend bool operator==(const VisibleCheck&, const VisibleCheck&) = default;
};

struct VisibleSpend {
  std::string Reason;
  std::int64_t Amount = 0;
  std::string EpisodeID;
  std::string Cursor;

  friend bool operator==(const VisibleSpend&, const VisibleSpend&) = default;
};

struct VisibleAccount {
  std::int64_t SAN = 0;
  std::int64_t SANMax = 0;
  std::int64_t XP = 0;
  std::int64_t Level = 0;
  std::int64_t UnspentAttributePoints = 0;
  std::int64_t MoonsSpent = 0;
  std::map<std::string, std::int64_t> Attributes;  // level_up moments only
  std::vector<VisibleSpend> Spends;                // end moments only

  friend bool operator==(const VisibleAccount&, const VisibleAccount&) = default;
};

struct VisibleMoment {
  std::string Kind;
  std::string EpisodeID;
  std::string Cursor;
  std::vector<VisibleLine> Lines;
  std::vector<VisibleOption> Options;
  std::optional<VisibleCheck> Check;
  VisibleAccount Account;
  std::string CGContent;
  bool CGPreviewAvailable = false;
  bool CGStreamAvailable = false;
  std::string TrickType;
  std::string TrickPrompt;
  std::string MinigameName;
  std::string MinigameDescription;
  bool MinigamePreviewAvailable = false;
  std::int64_t LevelFrom = 0;
  std::string EndType;
  std::string Next;

  friend bool operator==(const VisibleMoment&, const VisibleMoment&) = default;
};

// One input line as the terminal loop handled it.
struct CUIAction {
  std::string Input;  // trimmed of surrounding white space
  bool Accepted = false;
  std::string Error;     // the engine's message when the input was refused
  bool Stopped = false;  // the reader quit with q or quit

  friend bool operator==(const CUIAction&, const CUIAction&) = default;
};

// Told about every moment shown and every input given, synchronously, by
// the terminal loop. Sequence numbers count the loop's moments from 1.
class CUIObserver {
 public:
  virtual ~CUIObserver() = default;
  virtual void Action(std::int64_t sequence, const CUIAction& action) = 0;
  virtual void Moment(std::int64_t sequence, const VisibleMoment& moment) = 0;
};

// The projection of one moment. It copies; nothing is shared with the moment.
[[nodiscard]] VisibleMoment VisibleMomentOf(const player::Moment& moment);

// The JSON forms, with the keys in their fixed order and the empty fields
// left out. `lines` is always written, as [] when empty.
void WriteVisibleMoment(json::Writer& writer, const VisibleMoment& moment);
// The account object of a moment's JSON form.
void WriteVisibleAccount(json::Writer& writer, const VisibleAccount& account);
// The members of an action, without the braces, so a caller can add fields
// of its own to the same object.
void WriteActionMembers(json::Writer& writer, const CUIAction& action);

}  // namespace player
