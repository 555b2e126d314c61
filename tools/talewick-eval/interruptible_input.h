// Standard input that stops waiting when a signal arrives, so that a
// player waiting for a response ends its run along the ordinary path.
#pragma once

#include <array>
#include <streambuf>

namespace talewick {

// Reads a descriptor through poll(2), together with the interrupt wake-up
// descriptor; once a signal has arrived the input ends.
class InterruptibleInput final : public std::streambuf {
 public:
  explicit InterruptibleInput(int descriptor) : descriptor_(descriptor) {}

 protected:
  int_type underflow() override;

 private:
  int descriptor_;
  std::array<char, 1 << 16> buffer_{};
};

}  // namespace talewick
