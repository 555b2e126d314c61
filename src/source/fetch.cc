#include "source/fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "source/curl_library.h"
#include "support/strings.h"

namespace source {
namespace {

// Redirects one fetch may follow before it fails; enough for any hosting
// set-up, few enough that a redirect loop ends quickly.
constexpr long kMaxRedirects = 10;

// Owners of curl's objects; the deleters call back into the loaded library.
struct CurlUrlDeleter {
  const CurlLibrary* curl;
  void operator()(CURLU* handle) const { curl->url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlEasyDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlFree {
  const CurlLibrary* curl;
  void operator()(char* text) const { curl->free(text); }
};

std::optional<std::string> GetPart(const CurlLibrary& curl, CURLU* url, CURLUPart part,
                                   unsigned flags = 0) {
  char* raw = nullptr;
  if (curl.url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlFree> owned(raw, CurlFree{&curl});
  return std::string(raw);
}

// The scheme as a URL parser sees it: a letter, then letters, digits, "+",
// "-" or ".", up to the first ":". Lower-cased.
std::string SchemeOf(std::string_view address) {
  std::string scheme;
  for (const char c : address) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (c == ':') return scheme;
    if (!letter && !(other && !scheme.empty())) return "";
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return "";
}

// The standard reason phrases, for status lines that carry none (HTTP/2 and
// later send only the code).
std::string_view ReasonPhrase(long code) {
  static constexpr std::pair<long, std::string_view> kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [known, reason] : kReasons) {
    if (known == code) return reason;
  }
  return "";
}

// State shared with curl's callbacks during one transfer.
struct Transfer {
  const CurlLibrary* curl = nullptr;
  long code = 0;                              // status code of the latest status line
  std::string reason;                         // its reason phrase as received
  bool has_location = false;                  // the latest response names a redirect target
  bool response_started = false;              // the final response's headers are complete
  std::optional<std::string> status_failure;  // "404 Not Found" for a refused response
  bool too_large = false;
  std::string body;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found": the code and the reason after it.
    transfer.code = 0;
    transfer.reason.clear();
    transfer.has_location = false;
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view rest = support::TrimSpace(line.substr(space + 1));
      const std::size_t code_end = rest.find(' ');
      const std::string_view code = rest.substr(0, code_end);
      for (const char c : code) {
        if (c < '0' || c > '9') break;
        transfer.code = transfer.code * 10 + (c - '0');
        if (transfer.code > 999) break;
      }
      if (code_end != std::string_view::npos) {
        transfer.reason = std::string(support::TrimSpace(rest.substr(code_end + 1)));
      }
    }
    return length;
  }
  if (line.size() >= 9 && transfer.curl->strnequal(line.data(), "location:", 9)) {
    transfer.has_location = !support::TrimSpace(line.substr(9)).empty();
    return length;
  }
  if (!line.empty()) return length;
  // End of one response's headers. Informational responses and redirects
  // that curl is about to follow are not the answer.
  if (transfer.code < 200) return length;
  if (transfer.code >= 300 && transfer.code < 400 && transfer.has_location) return length;
  if (transfer.code >= 300) {
    transfer.status_failure = HttpStatusText(transfer.code, transfer.reason);
    return 0;  // stop here: the body of a refused response is not wanted
  }
  transfer.response_started = true;
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.body.size() + length > kMaxDocumentBytes) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

}  // namespace

std::string HttpStatusText(long code, std::string_view reason) {
  if (reason.empty()) reason = ReasonPhrase(code);
  std::string text = std::to_string(code);
  if (!reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text;
}

bool HasHttpScheme(std::string_view address) {
  const std::string scheme = SchemeOf(address);
  return scheme == "http" || scheme == "https";
}

std::string RedactPassword(std::string_view address) {
  const std::string scheme = SchemeOf(address);
  if (scheme != "http" && scheme != "https") return std::string(address);
  // The authority follows "scheme://" and ends at the first "/", "?" or "#";
  // its user info is everything before the last "@" in it, and the password
  // whatever follows the first ":" of the user info.
  const std::size_t slashes = scheme.size() + 1;
  if (address.substr(slashes, 2) != "//") return std::string(address);
  const std::size_t user_start = slashes + 2;
  const std::size_t authority_end =
      std::min(address.find_first_of("/?#", user_start), address.size());
  std::size_t at = address.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < user_start) {
    // A password with an unescaped "/", "?" or "#" ends the authority early
    // by that rule, and curl refuses such an address, so it is shown as a
    // local path. Its password goes all the same: a user name (which holds
    // none of those characters) and a ":" before the last "@" mark one.
    at = address.rfind('@');
    if (at == std::string_view::npos || at < user_start) return std::string(address);
    const std::size_t colon = address.substr(0, at).find(':', user_start);
    if (colon == std::string_view::npos) return std::string(address);
    if (address.substr(user_start, colon - user_start).find_first_of("/?#") !=
        std::string_view::npos) {
      return std::string(address);
    }
    return support::Cat(address.substr(0, colon + 1), "xxxxx", address.substr(at));
  }
  const std::size_t colon = address.substr(0, at).find(':', user_start);
  if (colon == std::string_view::npos) return std::string(address);
  return support::Cat(address.substr(0, colon + 1), "xxxxx", address.substr(at));
}

support::Result<std::optional<HttpAddress>> ParseHttpAddressChecked(std::string_view address) {
  // Decided before curl is loaded: any other address is a local path.
  if (!HasHttpScheme(address)) return std::optional<HttpAddress>();
  auto loaded = Curl();
  if (!loaded) return support::Fail(loaded.error());
  const CurlLibrary& curl = **loaded;
  CurlUrl url(curl.url(), CurlUrlDeleter{&curl});
  if (!url) return std::optional<HttpAddress>();
  const std::string text(address);
  if (curl.url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return std::optional<HttpAddress>();
  }
  HttpAddress parsed;
  auto normalised = GetPart(curl, url.get(), CURLUPART_URL);
  if (!normalised) return std::optional<HttpAddress>();
  parsed.url = *normalised;
  parsed.path = GetPart(curl, url.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or("");
  parsed.redacted = parsed.url;
  if (GetPart(curl, url.get(), CURLUPART_PASSWORD)) {
    // Credentials in an address must never reach a message.
    if (curl.url_set(url.get(), CURLUPART_PASSWORD, "xxxxx", 0) != CURLUE_OK) {
      return std::optional<HttpAddress>();
    }
    auto redacted = GetPart(curl, url.get(), CURLUPART_URL);
    if (!redacted) return std::optional<HttpAddress>();
    parsed.redacted = *redacted;
  }
  return std::optional<HttpAddress>(std::move(parsed));
}

std::optional<HttpAddress> ParseHttpAddress(std::string_view address) {
  auto parsed = ParseHttpAddressChecked(address);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

support::Result<Document> FetchURL(const HttpAddress& address,
                                   std::chrono::milliseconds time_limit) {
  auto loaded = Curl();
  if (!loaded) return support::Fail(loaded.error());
  const CurlLibrary& curl = **loaded;
  CurlEasy easy(curl.easy_init(), CurlEasyDeleter{&curl});
  if (!easy) return support::Fail("build request: cannot create an HTTP client");
  Transfer transfer;
  transfer.curl = &curl;
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  const bool configured =
      curl.easy_setopt(handle, CURLOPT_URL, address.url.c_str()) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count())) ==
          CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_USERAGENT, "talewick-eval") == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
      curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (!configured) return support::Fail("build request: unsupported HTTP client option");

  const CURLcode result = curl.easy_perform(handle);
  if (transfer.too_large) {
    return support::Fail(support::Cat(address.redacted, " exceeds ", kMaxDocumentBytes, " bytes"));
  }
  if (transfer.status_failure) {
    return support::Fail(
        support::Cat("fetch ", address.redacted, ": HTTP ", *transfer.status_failure));
  }
  if (result != CURLE_OK) {
    const std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer)
                                                       : std::string(curl.easy_strerror(result));
    // Once the answer's headers are in, a failure belongs to reading the body.
    const char* stage = transfer.response_started ? "read " : "fetch ";
    return support::Fail(support::Cat(stage, address.redacted, ": ", detail));
  }
  long code = 0;
  curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || code > 299) {
    return support::Fail(
        support::Cat("fetch ", address.redacted, ": HTTP ", HttpStatusText(code, transfer.reason)));
  }
  std::string name = FileName(address.path);
  if (name.empty() || name == "." || name == "/") name = "remote.ds";
  return Document{std::move(name), std::move(transfer.body)};
}

}  // namespace source
