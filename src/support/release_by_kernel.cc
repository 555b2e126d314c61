#include "support/release_by_kernel.h"

#include <liburing.h>

#include <optional>

#include "support/file_descriptor.h"
#include "support/plain_file.h"

namespace support {
namespace {

// One entry: the instance never runs a request, it only holds a file.
constexpr unsigned kRingEntries = 1;

// An instance holding the one file, or nothing when the system will not
// make one (no io_uring, or one that is switched off or filtered out).
class HeldByRing {
 public:
  explicit HeldByRing(int descriptor) {
    if (::io_uring_queue_init(kRingEntries, &ring_, 0) != 0) return;
    made_ = true;
    (void)::io_uring_register_files(&ring_, &descriptor, 1);
  }
  // The teardown that this starts, and with it the file's release, goes on
  // on the kernel's worker.
  ~HeldByRing() {
    if (made_) ::io_uring_queue_exit(&ring_);
  }
  HeldByRing(const HeldByRing&) = delete;
  HeldByRing& operator=(const HeldByRing&) = delete;

 private:
  struct io_uring ring_ {};
  bool made_ = false;
};

class ReleaseByKernel final : public ReplaceSteps {
 public:
  Status Rename(const std::string& temporary_path, const std::string& path) override {
    std::optional<HeldByRing> held;
    if (const std::optional<struct stat> examined = ExaminePlainFile(path)) {
      const FileDescriptor replaced = OpenExaminedFile(path, *examined);
      if (replaced.valid()) held.emplace(replaced.get());
    }
    return ReplaceSteps::Rename(temporary_path, path);
  }
};

}  // namespace

ReplaceSteps& ReleaseByKernelSteps() {
  static ReleaseByKernel steps;
  return steps;
}

}  // namespace support
