// The language server: JSON-RPC requests and notifications in, responses
// and published diagnostics out. One server serves one workspace folder.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "check/diagnostic.h"
#include "json/reader.h"
#include "lsp/workspace.h"

namespace lsp {

class Server {
 public:
  // send receives every outgoing message body, in order.
  explicit Server(std::function<void(std::string_view)> send);

  // Handles one message body; malformed ones get the protocol's error.
  void Handle(std::string_view body);
  // Answers a frame whose header block could not be read.
  void HandleMalformedFrame(std::string_view problem);

  // After "exit": the status the process ends with (0 after "shutdown").
  [[nodiscard]] bool Exited() const { return exited_; }
  [[nodiscard]] int ExitStatus() const { return shutdown_ ? 0 : 1; }

 private:
  void request(const json::Value& id, std::string_view method, const json::Value& params);
  void notification(std::string_view method, const json::Value& params);
  void replyError(const json::Value& id, int code, std::string_view message);
  void replyResult(const json::Value& id, std::string_view result);
  void initialize(const json::Value& params);
  void publish(const std::string& changed);
  // The result of a feature request, or an empty text when params name no
  // known document.
  std::string feature(std::string_view method, const json::Value& params);

  std::function<void(std::string_view)> send_;
  Workspace story_;
  std::map<std::string, std::vector<check::Diagnostic>> published_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
};

// Reads framed messages from in until "exit" or the end of the input and
// writes the replies to out; returns the exit status.
[[nodiscard]] int Serve(std::istream& in, std::ostream& out);

}  // namespace lsp
