// Who wrote a receipt or trace: the program's build-time version and commit.
#pragma once

#include <string>
#include <string_view>

namespace record {

struct receiptConsumer {
  std::string Version;
  std::string Commit;

  friend bool operator==(const receiptConsumer&, const receiptConsumer&) = default;
};

// The version text fixed at build time, exactly as stored (the version
// command prints it untrimmed).
[[nodiscard]] std::string_view BuildVersion();

// The identity of this build: version and commit trimmed, "dev" for either
// when it is blank.
[[nodiscard]] receiptConsumer consumerIdentity();

// The rule of consumerIdentity over given build texts, for tests.
[[nodiscard]] receiptConsumer identityOf(std::string_view version, std::string_view commit);

}  // namespace record
