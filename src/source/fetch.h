// Fetching a document over HTTP or HTTPS, and the URL forms used in messages.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "source/load.h"
#include "support/result.h"

namespace source {

// An address that is an http or https URL, in the forms the loader needs.
struct HttpAddress {
  std::string url;       // normalised text form, sent in the request
  std::string redacted;  // the same with any password replaced by "xxxxx"
  std::string path;      // the decoded path, for the document name
};

// True when the address begins with a URL scheme, up to its ":", that is
// http or https in any letter case. Only such an address may be a URL; it
// is decided without curl, so no other address loads libcurl.
[[nodiscard]] bool HasHttpScheme(std::string_view address);

// The URL forms of an address whose scheme is http or https (in any letter
// case) and that curl's URL parser accepts; nothing for any other address,
// which is then a local path. Fails only when the address has such a scheme
// and libcurl cannot be loaded ("load libcurl: ...").
[[nodiscard]] support::Result<std::optional<HttpAddress>> ParseHttpAddressChecked(
    std::string_view address);

// As ParseHttpAddressChecked, with nothing also when libcurl cannot be
// loaded; Load reports that failure instead of reading a local path.
std::optional<HttpAddress> ParseHttpAddress(std::string_view address);

// The address as it may be shown in a message: for an http or https address
// the password of any user-info part is replaced by "xxxxx", found by hand
// so that an address no URL parser accepts (and that is therefore read as
// a local path) still never shows it. Other addresses are unchanged.
[[nodiscard]] std::string RedactPassword(std::string_view address);

// "404 Not Found": the code and the reason received with it, or the
// standard reason when the response carried none (HTTP/2 and later).
[[nodiscard]] std::string HttpStatusText(long code, std::string_view reason);

// GETs the URL, following redirects to http and https only, with an overall
// time limit and the document size cap enforced while reading the body.
[[nodiscard]] support::Result<Document> FetchURL(const HttpAddress& address,
                                                 std::chrono::milliseconds time_limit);

}  // namespace source
