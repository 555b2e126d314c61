#include "source/load.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

#include "source/fetch.h"
#include "support/file_descriptor.h"
#include "support/read_file.h"
#include "support/strings.h"
#include "support/system_error.h"

namespace source {
namespace {

// Reads at most one byte more than the cap, so an oversized input is
// recognised without holding more of it.
support::Result<std::string> ReadStream(std::istream& in) {
  std::string data;
  char buffer[65536];
  while (data.size() <= kMaxDocumentBytes) {
    const std::size_t want = std::min(sizeof buffer, kMaxDocumentBytes + 1 - data.size());
    in.read(buffer, static_cast<std::streamsize>(want));
    data.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return support::Fail("input/output error");
    if (in.eof()) break;
  }
  return data;
}

support::Result<Document> LoadStandardInput(std::istream* in) {
  if (in == nullptr) return support::Fail("read stdin: no standard input");
  auto data = ReadStream(*in);
  if (!data) return support::WrapFailure(data, "read stdin");
  if (data->size() > kMaxDocumentBytes) {
    return support::Fail(support::Cat("stdin exceeds ", kMaxDocumentBytes, " bytes"));
  }
  return Document{"stdin.ds", std::move(*data)};
}

support::Result<Document> LoadLocalFile(std::string_view address) {
  const std::string path(address);
  // An http address that no URL parser accepts lands here; its password
  // must not reach a message all the same.
  const std::string shown = RedactPassword(address);
  const auto read_failure = [&](int error_number) {
    return support::Fail(
        support::Cat("read ", shown, ": ", support::SystemErrorText(error_number)));
  };
  auto opened = support::OpenRegularFile(path);
  if (!opened) return support::Fail(support::Cat("read ", shown, ": ", opened.error().reason));
  const support::FileDescriptor file = std::move(*opened);
  std::string data;
  support::ReserveForFile(file.get(), data, kMaxDocumentBytes + 1);
  char buffer[65536];
  while (data.size() <= kMaxDocumentBytes) {
    const std::size_t want = std::min(sizeof buffer, kMaxDocumentBytes + 1 - data.size());
    const ssize_t got = ::read(file.get(), buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_failure(errno);
    }
    if (got == 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  if (data.size() > kMaxDocumentBytes) {
    return support::Fail(support::Cat(shown, " exceeds ", kMaxDocumentBytes, " bytes"));
  }
  return Document{FileName(address), std::move(data)};
}

}  // namespace

support::Result<Document> Load(const LoadContext& context, std::string_view address) {
  if (address == "-") return LoadStandardInput(context.standard_input);
  auto http = ParseHttpAddressChecked(address);
  if (!http) return support::Fail(http.error());
  if (*http) return FetchURL(**http, context.fetch_time_limit);
  return LoadLocalFile(address);
}

bool IsJSON(std::string_view bytes) {
  const std::string_view trimmed = support::TrimSpace(bytes);
  return !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
}

std::string FileName(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

}  // namespace source
