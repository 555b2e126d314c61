#include "record/session_file.h"

#include <array>
#include <optional>

#include "json/reader.h"
#include "json/writer.h"
#include "player/decode.h"
#include "record/atomic_file.h"
#include "record/file_io.h"
#include "source/fetch.h"
#include "support/strings.h"

namespace record {

namespace {

constexpr std::string_view kSessionFileName = "session.json";
constexpr std::string_view kBundleFileName = "bundle.json";

support::Status readBool(std::string_view key, const std::optional<json::Value>& value, bool& out) {
  if (!value || value->IsNull()) return {};
  auto flag = value->GetBool();
  if (!flag) return support::Fail(flag.error().Wrap(key));
  out = *flag;
  return {};
}

support::Status readAttributes(std::string_view key, const std::optional<json::Value>& value,
                               std::map<std::string, std::int64_t>& out) {
  if (!value || value->IsNull()) return {};
  if (!value->IsObject()) {
    return support::Fail(
        support::Cat(key, ": expected object, got ", json::TypeName(value->type())));
  }
  for (std::size_t i = 0; i < value->size(); ++i) {
    std::int64_t number = 0;
    const std::string name(value->KeyAt(i));
    if (auto read = player::ReadInteger(support::Cat(key, ".", name), value->ValueAt(i), number);
        !read) {
      return read;
    }
    out[name] = number;
  }
  return {};
}

support::Status readResponses(std::string_view key, const std::optional<json::Value>& value,
                              std::vector<std::string>& out) {
  if (!value || value->IsNull()) return {};
  if (!value->IsArray()) {
    return support::Fail(
        support::Cat(key, ": expected array, got ", json::TypeName(value->type())));
  }
  out.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) {
    std::string text;
    if (auto read = player::ReadString(support::Cat(key, "[", i, "]"), (*value)[i], text); !read) {
      return read;
    }
    out.push_back(std::move(text));
  }
  return {};
}

}  // namespace

player::Config SessionFile::Config() const {
  player::Config config;
  config.Seed = Seed;
  config.Attributes = Attributes;
  return config;
}

std::string storedAddress(std::string_view address) {
  const auto url = source::ParseHttpAddress(address);
  if (url && url->redacted != url->url) return url->redacted;
  // An http(s) address that curl could not parse keeps no password either.
  return source::RedactPassword(address);
}

std::string sessionPath(std::string_view dir) { return JoinPath(dir, kSessionFileName); }
std::string bundlePath(std::string_view dir) { return JoinPath(dir, kBundleFileName); }

std::string encodeSessionFile(const SessionFile& session) {
  json::Writer writer;
  writer.BeginObject();
  writer.IntMember("version", session.Version);
  writer.StringMember("address", session.Address);
  writer.IntMember("seed", session.Seed);
  writer.Key("attributes");
  writer.BeginObject();
  for (const auto& [name, value] : session.Attributes) {  // std::map: byte order
    writer.IntMember(name, value);
  }
  writer.EndObject();
  writer.StringMember("start", session.Start);
  writer.Key("responses");
  writer.BeginArray();
  for (const std::string& response : session.Responses) writer.String(response);
  writer.EndArray();
  writer.BoolMember("ended", session.Ended);
  writer.EndObject();
  return writer.Take();
}

support::Result<SessionFile> decodeSessionFile(std::string_view bytes) {
  auto document = json::Document::Parse(bytes);
  if (!document) return support::Fail(document.error());
  const json::Value root = (*document)->Root();
  if (auto object = player::ExpectObject(root); !object) return support::Fail(object.error());

  static constexpr std::array<std::string_view, 7> kKeys = {
      "version", "address", "seed", "attributes", "start", "responses", "ended"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  if (root.IsObject()) player::SelectMembers(root, kKeys, found);

  SessionFile session;
  support::Status status = player::ReadInteger(kKeys[0], found[0], session.Version);
  if (status) status = player::ReadString(kKeys[1], found[1], session.Address);
  if (status) status = player::ReadInteger(kKeys[2], found[2], session.Seed);
  if (status) status = readAttributes(kKeys[3], found[3], session.Attributes);
  if (status) status = player::ReadString(kKeys[4], found[4], session.Start);
  if (status) status = readResponses(kKeys[5], found[5], session.Responses);
  if (status) status = readBool(kKeys[6], found[6], session.Ended);
  if (!status) return support::Fail(status.error());
  return session;
}

support::Status saveSession(const std::string& dir, const SessionFile& session,
                            std::string_view bundle_bytes) {
  if (auto made = MakeDirectories(dir, kDirectoryMode); !made) return made;
  // Replaced, not rewritten in place: a start that fails part way (a full
  // disk) must not leave the previous session with a truncated story.
  if (auto written = writeFileAtomic(bundlePath(dir), bundle_bytes, kSharedFileMode); !written) {
    return written;
  }
  return saveSessionFile(dir, session);
}

support::Status saveSessionFile(const std::string& dir, const SessionFile& session) {
  return writeFileAtomic(sessionPath(dir), encodeSessionFile(session), kSharedFileMode);
}

support::Result<LoadedSession> loadSession(const std::string& dir) {
  auto session_bytes = ReadWholeFile(sessionPath(dir));
  if (!session_bytes) return support::Fail(session_bytes.error().Wrap("read session"));
  auto session = decodeSessionFile(*session_bytes);
  if (!session) return support::Fail(session.error().Wrap("decode session"));
  if (session->Version != kSessionVersion) {
    return support::Fail(support::Cat("unsupported session version ", session->Version));
  }
  auto bundle = ReadWholeFile(bundlePath(dir));
  if (!bundle) return support::Fail(bundle.error().Wrap("read bundle"));
  return LoadedSession{std::move(*session), std::move(*bundle)};
}

}  // namespace record
