// The three forms of `dsc stats`. Each carries the same numbers, so a total
// read from one agrees with the sums of another.
#include <cstdio>
#include <string>
#include <string_view>

#include "json/writer.h"
#include "outline/stats.h"
#include "support/strings.h"

namespace outline {
namespace {

// Gives "dialogue mira" for a character and plain "narrator" where the character is empty, so no
// trailing space is left.
std::string speakerLabel(const SpeakerCount& speaker) {
  std::string label(VoiceName(speaker.voice));
  if (!speaker.character.empty()) {
    label += ' ';
    label += speaker.character;
  }
  return label;
}

// Minutes are not split into hours: 125 seconds give "2:05" and 3725 give "62:05". The seconds are
// padded to two digits, and the buffer has room for the largest 64-bit value.
std::string clock(std::int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

// Width is counted in bytes, not in displayed characters. Text that is already as long as the
// column is appended whole, never cut; the length checks also keep the unsigned subtraction from
// wrapping around.
void appendPadded(std::string& out, std::string_view text, std::size_t width, bool right) {
  const std::size_t length = text.size();
  if (right && length < width) out.append(width - length, ' ');
  out += text;
  if (!right && length < width) out.append(width - length, ' ');
}

// The column widths 28, 7, 9, 9, 12 and 10 must stay equal to those in appendHeader, or the
// headings no longer stand over their numbers.
void appendRow(std::string& out, std::string_view label, const Count& count,
               std::int64_t wordsPerMinute) {
  out += "  ";
  appendPadded(out, label, 28, false);
  appendPadded(out, std::to_string(count.lines), 7, true);
  appendPadded(out, std::to_string(count.size.words), 9, true);
  appendPadded(out, std::to_string(count.size.scriptCharacters), 9, true);
  appendPadded(out, std::to_string(count.size.characters), 12, true);
  appendPadded(out, clock(ReadingSeconds(count.size, wordsPerMinute)), 10, true);
  out += '\n';
}

void appendHeader(std::string& out) {
  out += "  ";
  appendPadded(out, "speaker", 28, false);
  appendPadded(out, "lines", 7, true);
  appendPadded(out, "words", 9, true);
  appendPadded(out, "script", 9, true);
  appendPadded(out, "characters", 12, true);
  appendPadded(out, "reading", 10, true);
  out += '\n';
}

// The total row is passed in, not summed here. Reading time is rounded separately for each row, so
// that column need not add up: at 230 words per minute two speakers with one word each show 0:00,
// but their total of two words shows 0:01.
void appendTable(std::string& out, const std::vector<SpeakerCount>& speakers, const Count& total,
                 std::int64_t wordsPerMinute) {
  appendHeader(out);
  for (const SpeakerCount& speaker : speakers) {
    appendRow(out, speakerLabel(speaker), speaker.count, wordsPerMinute);
  }
  appendRow(out, "total", total, wordsPerMinute);
}

// Writes only keys and values, so the caller must have an object open. This lets the same fields
// sit in the total, in a speaker and in an episode.
void writeCount(json::Writer& out, const Count& count, std::int64_t wordsPerMinute) {
  out.Key("lines");
  out.Int(count.lines);
  out.Key("words");
  out.Int(count.size.words);
  out.Key("script_characters");
  out.Int(count.size.scriptCharacters);
  out.Key("characters");
  out.Int(count.size.characters);
  out.Key("reading_seconds");
  out.Int(ReadingSeconds(count.size, wordsPerMinute));
}

// Also needs an open object, since it begins with a key. The character is written even when empty,
// so each entry has the same keys.
void writeSpeakers(json::Writer& out, const std::vector<SpeakerCount>& speakers,
                   std::int64_t wordsPerMinute) {
  out.Key("speakers");
  out.BeginArray();
  for (const SpeakerCount& speaker : speakers) {
    out.BeginObject();
    out.Key("voice");
    out.String(VoiceName(speaker.voice));
    out.Key("character");
    out.String(speaker.character);
    writeCount(out, speaker.count, wordsPerMinute);
    out.EndObject();
  }
  out.EndArray();
}

// RFC 4180: a field with a comma, quote or line break is quoted, with its
// quotes doubled.
void appendCsvField(std::string& out, std::string_view field) {
  // A plain field goes out unchanged, and an empty one stays empty without quotes.
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    // The extra quote goes in ahead of the original one, so say "hi" becomes "say ""hi""" once the
    // outer quotes are added.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

// Opens with a summary line, then a table for the whole story and one for each episode. The
// wording is singular for exactly one episode, so zero gives "0 episodes".
std::string StatsText(const Stats& stats) {
  std::string out = support::Cat(
      stats.episodes.size(), stats.episodes.size() == 1 ? " episode, " : " episodes, ",
      stats.total.size.words, " words, ", stats.total.size.scriptCharacters, " script characters, ",
      stats.total.size.characters, " characters; reading time ",
      clock(ReadingSeconds(stats.total.size, stats.wordsPerMinute)), " at ", stats.wordsPerMinute,
      " words per minute\n\nstory\n");
  appendTable(out, stats.speakers, stats.total, stats.wordsPerMinute);
  for (const EpisodeCount& episode : stats.episodes) {
    out += support::Cat("\nepisode ", episode.id, " \"", episode.title, "\"\n");
    appendTable(out, episode.speakers, episode.total, stats.wordsPerMinute);
  }
  return out;
}

std::string StatsJson(const Stats& stats) {
  json::Writer out;
  out.BeginObject();
  out.Key("words_per_minute");
  out.Int(stats.wordsPerMinute);
  out.Key("total");
  out.BeginObject();
  writeCount(out, stats.total, stats.wordsPerMinute);
  out.EndObject();
  writeSpeakers(out, stats.speakers, stats.wordsPerMinute);
  out.Key("episodes");
  out.BeginArray();
  for (const EpisodeCount& episode : stats.episodes) {
    out.BeginObject();
    out.Key("episode_id");
    out.String(episode.id);
    out.Key("title");
    out.String(episode.title);
    writeCount(out, episode.total, stats.wordsPerMinute);
    writeSpeakers(out, episode.speakers, stats.wordsPerMinute);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  // The closing newline is added after the text is taken from the writer, so it stands outside the
  // JSON value.
  std::string text = out.Take();
  text += '\n';
  return text;
}

// Holds no total rows, so a spreadsheet can sum the count columns without counting twice. An
// episode without texts has no speakers and therefore no row.
std::string StatsCsv(const Stats& stats) {
  std::string out =
      "episode_id,voice,character,lines,words,script_characters,characters,reading_seconds\r\n";
  for (const EpisodeCount& episode : stats.episodes) {
    for (const SpeakerCount& speaker : episode.speakers) {
      appendCsvField(out, episode.id);
      out += ',';
      // Voice names are fixed words without commas or quotes, so they need no CSV quoting; ids and
      // character names come from the story and do.
      out += VoiceName(speaker.voice);
      out += ',';
      appendCsvField(out, speaker.character);
      out += support::Cat(",", speaker.count.lines, ",", speaker.count.size.words, ",",
                          speaker.count.size.scriptCharacters, ",", speaker.count.size.characters,
                          ",", ReadingSeconds(speaker.count.size, stats.wordsPerMinute), "\r\n");
    }
  }
  return out;
}

}  // namespace outline
