#include "source/fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "support/strings.h"

namespace source {
namespace {

// Redirects one fetch may follow before it fails; enough for any hosting
// set-up, few enough that a redirect loop ends quickly.
constexpr long kMaxRedirects = 10;

struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

std::optional<std::string> GetPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  std::unique_ptr<char, CurlFree> owned(raw);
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

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reason phrases for status lines that carry none (HTTP/2 and later send
// only the code).
std::string_view ReasonPhrase(long code) {
  switch (code) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 410:
      return "Gone";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

std::string StatusText(long code, std::string_view reason) {
  if (reason.empty()) reason = ReasonPhrase(code);
  std::string text = std::to_string(code);
  if (!reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text;
}

// State shared with curl's callbacks during one transfer.
struct Transfer {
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
  if (line.size() >= 9 && curl_strnequal(line.data(), "location:", 9)) {
    transfer.has_location = !support::TrimSpace(line.substr(9)).empty();
    return length;
  }
  if (!line.empty()) return length;
  // End of one response's headers. Informational responses and redirects
  // that curl is about to follow are not the answer.
  if (transfer.code < 200) return length;
  if (transfer.code >= 300 && transfer.code < 400 && transfer.has_location) return length;
  if (transfer.code >= 300) {
    transfer.status_failure = StatusText(transfer.code, transfer.reason);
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

std::optional<HttpAddress> ParseHttpAddress(std::string_view address) {
  const std::string scheme = SchemeOf(address);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  CurlUrl url(curl_url());
  if (!url) return std::nullopt;
  const std::string text(address);
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return std::nullopt;
  }
  HttpAddress parsed;
  auto normalised = GetPart(url.get(), CURLUPART_URL);
  if (!normalised) return std::nullopt;
  parsed.url = *normalised;
  parsed.path = GetPart(url.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or("");
  parsed.redacted = parsed.url;
  if (GetPart(url.get(), CURLUPART_PASSWORD)) {
    // Credentials in an address must never reach a message.
    if (curl_url_set(url.get(), CURLUPART_PASSWORD, "xxxxx", 0) != CURLUE_OK) return std::nullopt;
    auto redacted = GetPart(url.get(), CURLUPART_URL);
    if (!redacted) return std::nullopt;
    parsed.redacted = *redacted;
  }
  return parsed;
}

support::Result<Document> FetchURL(const HttpAddress& address,
                                   std::chrono::milliseconds time_limit) {
  InitCurlOnce();
  CurlEasy easy(curl_easy_init());
  if (!easy) return support::Fail("build request: cannot create an HTTP client");
  Transfer transfer;
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  const bool configured =
      curl_easy_setopt(handle, CURLOPT_URL, address.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count())) ==
          CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_USERAGENT, "talewick-eval") == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (!configured) return support::Fail("build request: unsupported HTTP client option");

  const CURLcode result = curl_easy_perform(handle);
  if (transfer.too_large) {
    return support::Fail(support::Cat(address.redacted, " exceeds ", kMaxDocumentBytes, " bytes"));
  }
  if (transfer.status_failure) {
    return support::Fail(
        support::Cat("fetch ", address.redacted, ": HTTP ", *transfer.status_failure));
  }
  if (result != CURLE_OK) {
    const std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer)
                                                       : std::string(curl_easy_strerror(result));
    // Once the answer's headers are in, a failure belongs to reading the body.
    const char* stage = transfer.response_started ? "read " : "fetch ";
    return support::Fail(support::Cat(stage, address.redacted, ": ", detail));
  }
  long code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || code > 299) {
    return support::Fail(
        support::Cat("fetch ", address.redacted, ": HTTP ", StatusText(code, transfer.reason)));
  }
  std::string name = FileName(address.path);
  if (name.empty() || name == "." || name == "/") name = "remote.ds";
  return Document{std::move(name), std::move(transfer.body)};
}

}  // namespace source
