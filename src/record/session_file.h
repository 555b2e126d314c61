// The session directory: the story as loaded ("bundle.json") and the session
// record ("session.json"). No player state is stored; a session is the story,
// its start options and the accepted responses, replayed on every step.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "player/bundle.h"
#include "support/result.h"

namespace record {

// The only session format this program writes and reads.
inline constexpr std::int64_t kSessionVersion = 1;

struct SessionFile {
  std::int64_t Version = 0;
  std::string Address;  // for information only, never read back
  std::int64_t Seed = 0;
  std::map<std::string, std::int64_t> Attributes;  // names trimmed, case as typed
  std::string Start;                               // empty for the bundle's default
  std::vector<std::string> Responses;              // exactly as passed
  bool Ended = false;

  // Sessions never stop after a chosen episode.
  [[nodiscard]] player::Config Config() const;

  friend bool operator==(const SessionFile&, const SessionFile&) = default;
};

// The address as it may be stored: an http or https URL with a password
// keeps everything but the password, which becomes "xxxxx"; any other
// address is kept as typed.
[[nodiscard]] std::string storedAddress(std::string_view address);

[[nodiscard]] std::string sessionPath(std::string_view dir);
[[nodiscard]] std::string bundlePath(std::string_view dir);

// Two-space JSON, keys in record order, no newline after the closing brace.
[[nodiscard]] std::string encodeSessionFile(const SessionFile& session);
// Unknown keys are ignored; missing keys and nulls read as zero values.
[[nodiscard]] support::Result<SessionFile> decodeSessionFile(std::string_view bytes);

// Creates the directory, replaces bundle.json atomically and then session.json.
[[nodiscard]] support::Status saveSession(const std::string& dir, const SessionFile& session,
                                          std::string_view bundle_bytes);
// Replaces session.json atomically.
[[nodiscard]] support::Status saveSessionFile(const std::string& dir, const SessionFile& session);

struct LoadedSession {
  SessionFile Session;
  std::string Bundle;  // bundle.json byte for byte
};

// Reads and checks session.json, then reads bundle.json.
[[nodiscard]] support::Result<LoadedSession> loadSession(const std::string& dir);

}  // namespace record
