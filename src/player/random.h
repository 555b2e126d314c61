// The seeded D20 generator.
//
// PCG32 (XSH-RR output, 64-bit LCG state) written out here rather than taken
// from the standard library, whose distributions differ between
// implementations: a session is replayed from its seed on another run, and
// possibly another machine, and must roll the same numbers.
#pragma once

#include <cstdint>

namespace player {

class D20Generator {
 public:
  explicit D20Generator(std::int64_t seed);
  // The reference seeding with an explicit stream (initstate, initseq).
  D20Generator(std::uint64_t initial_state, std::uint64_t stream);

  // One draw, uniformly from 0 to 19 (rejection sampling, no modulo bias).
  [[nodiscard]] int Draw();

  // The next raw 32-bit output.
  [[nodiscard]] std::uint32_t Next32();

  friend bool operator==(const D20Generator&, const D20Generator&) = default;

 private:
  std::uint64_t state_ = 0;
  std::uint64_t increment_ = 0;
};

}  // namespace player
