// The step types of EpisodeJSON, from one table. The emitter writes them,
// the decompiler and the player read them and the trace writer counts what
// they show; all of them name a type through this enum, so a type that one
// stage forgets is a -Wswitch warning rather than a silent fall-through.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace episode {

// X(enumerator, type name, id tag). The id tag ends the ids the compiler
// gives steps of the type ("0007_dlg"). The last four are older names that
// stories may still carry; they are read, never written, and have no tag.
#define DUSK_EPISODE_STEP_TYPES(X)         \
  X(kNarrator, "narrator", "nar")          \
  X(kInnerThought, "inner_thought", "you") \
  X(kDialogue, "dialogue", "dlg")          \
  X(kBubble, "bubble", "char")             \
  X(kButterfly, "butterfly", "btf")        \
  X(kPause, "pause", "pau")                \
  X(kMusicStop, "music_stop", "mus")       \
  X(kAchievement, "achievement", "ach")    \
  X(kTrick, "trick", "trk")                \
  X(kTextMessage, "text_message", "phn")   \
  X(kPhoneShow, "phone_show", "phn")       \
  X(kIf, "if", "ctrl")                     \
  X(kChoice, "choice", "ch")               \
  X(kSignal, "signal", "sig")              \
  X(kBg, "bg", "bg")                       \
  X(kCharShow, "char_show", "char")        \
  X(kCgShow, "cg_show", "cg")              \
  X(kMusic, "music", "mus")                \
  X(kSfx, "sfx", "sfx")                    \
  X(kMinigame, "minigame", "mg")           \
  X(kAffection, "affection", "aff")        \
  X(kYou, "you", "")                       \
  X(kMusicPlay, "music_play", "")          \
  X(kSfxPlay, "sfx_play", "")              \
  X(kGiftOffer, "gift_offer", "")

enum class StepType : unsigned char {
#define DUSK_EPISODE_STEP_ENUMERATOR(enumerator, name, tag) enumerator,
  DUSK_EPISODE_STEP_TYPES(DUSK_EPISODE_STEP_ENUMERATOR)
#undef DUSK_EPISODE_STEP_ENUMERATOR
};

// The "type" member of a step of this type.
[[nodiscard]] std::string_view StepTypeName(StepType type);
// The end of the ids the compiler writes for each type, by enumerator.
inline constexpr std::string_view kStepIdTags[] = {
#define DUSK_EPISODE_STEP_ID_TAG(enumerator, name, tag) std::string_view(tag),
    DUSK_EPISODE_STEP_TYPES(DUSK_EPISODE_STEP_ID_TAG)
#undef DUSK_EPISODE_STEP_ID_TAG
};

// The end of the ids the compiler writes for it; empty for the older names.
// Inline, from the table: the emitter asks for every step it writes.
[[nodiscard]] constexpr std::string_view StepIdTag(StepType type) {
  return kStepIdTags[static_cast<std::size_t>(type)];
}
// The type a "type" member names; nothing for a name outside the table.
[[nodiscard]] std::optional<StepType> FindStepType(std::string_view name);

}  // namespace episode
