#include "source/curl_library.h"

#include <dlfcn.h>

#include <string>

#include "support/strings.h"

namespace source {
namespace {

// dlerror() text of the latest failure, or the fallback when there is none.
std::string LoaderError(std::string_view fallback) {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : std::string(fallback);
}

template <class Function>
support::Status Resolve(void* library, const char* name, Function& slot) {
  ::dlerror();  // clear any earlier failure, so the one reported is ours
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    return support::Fail(
        support::Cat("load libcurl: ", LoaderError(support::Cat("missing ", name))));
  }
  slot = reinterpret_cast<Function>(symbol);
  return {};
}

support::Result<const CurlLibrary*> LoadAndInitialise() {
  static CurlLibrary library;
  auto opened = OpenCurlLibrary(kCurlLibraryFile);
  if (!opened) return support::Fail(opened.error());
  library = *opened;
  if (const CURLcode code = library.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return support::Fail(support::Cat("load libcurl: initialise: ", library.easy_strerror(code)));
  }
  return &library;
}

}  // namespace

support::Result<CurlLibrary> OpenCurlLibrary(std::string_view file) {
  const std::string name(file);
  // Never closed: curl keeps global state for the life of the process.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return support::Fail(
        support::Cat("load libcurl: ", LoaderError(support::Cat("cannot open ", name))));
  }
  CurlLibrary library;
  const support::Status resolved[] = {
      Resolve(handle, "curl_global_init", library.global_init),
      Resolve(handle, "curl_easy_init", library.easy_init),
      Resolve(handle, "curl_easy_cleanup", library.easy_cleanup),
      Resolve(handle, "curl_easy_setopt", library.easy_setopt),
      Resolve(handle, "curl_easy_perform", library.easy_perform),
      Resolve(handle, "curl_easy_getinfo", library.easy_getinfo),
      Resolve(handle, "curl_easy_strerror", library.easy_strerror),
      Resolve(handle, "curl_url", library.url),
      Resolve(handle, "curl_url_cleanup", library.url_cleanup),
      Resolve(handle, "curl_url_set", library.url_set),
      Resolve(handle, "curl_url_get", library.url_get),
      Resolve(handle, "curl_free", library.free),
      Resolve(handle, "curl_strnequal", library.strnequal),
  };
  for (const auto& status : resolved) {
    if (!status) return support::Fail(status.error());
  }
  return library;
}

support::Result<const CurlLibrary*> Curl() {
  static const support::Result<const CurlLibrary*> loaded = LoadAndInitialise();
  return loaded;
}

}  // namespace source
