// libcurl, loaded on first use. Linking it outright costs every start of the
// program the loading of the thirty-odd libraries it depends on, though only
// an http or https address needs it; local paths and standard input never
// load it.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "support/result.h"

namespace source {

// The curl functions the fetcher calls, resolved from the loaded library.
// The types are those of the declarations in <curl/curl.h>.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_strnequal) strnequal = nullptr;
};

// The shared object opened on first use: the soname of the libcurl ABI the
// headers describe.
inline constexpr std::string_view kCurlLibraryFile = "libcurl.so.4";

// libcurl, opened and globally initialised on the first call and kept for
// the life of the process; later calls return the same table, or the same
// error ("load libcurl: ...") when the library or one of its functions is
// missing.
[[nodiscard]] support::Result<const CurlLibrary*> Curl();

// Opens the named shared object and resolves the table from it, with no
// global initialisation; the library stays loaded. Curl() uses it with
// kCurlLibraryFile; tests use it to see the failures.
[[nodiscard]] support::Result<CurlLibrary> OpenCurlLibrary(std::string_view file);

}  // namespace source
