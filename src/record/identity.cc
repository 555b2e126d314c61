#include "record/identity.h"

#include "support/strings.h"
#include "version/version.h"

namespace record {

namespace {

constexpr std::string_view kUnknown = "dev";

std::string orUnknown(std::string_view text) {
  const std::string_view trimmed = support::TrimSpace(text);
  return std::string(trimmed.empty() ? kUnknown : trimmed);
}

}  // namespace

std::string_view BuildVersion() { return version::Text(); }

receiptConsumer identityOf(std::string_view version, std::string_view commit) {
  // A C++ program carries no module build record beyond the two texts the
  // build configured, so a blank or "dev" text stays "dev".
  return receiptConsumer{orUnknown(version), orUnknown(commit)};
}

receiptConsumer consumerIdentity() { return identityOf(version::Text(), version::Commit()); }

}  // namespace record
