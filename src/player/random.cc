#include "player/random.h"

namespace player {

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
// The PCG reference stream selector; any odd increment would do, a fixed one
// keeps rolls identical across builds.
constexpr std::uint64_t kStream = 0xda3e39cb94b95bdbULL;
constexpr std::uint32_t kSides = 20;

}  // namespace

D20Generator::D20Generator(std::int64_t seed)
    : D20Generator(static_cast<std::uint64_t>(seed), kStream) {}

D20Generator::D20Generator(std::uint64_t initial_state, std::uint64_t stream) {
  // The reference seeding: state 0, step, add the seed, step.
  state_ = 0;
  increment_ = (stream << 1u) | 1u;
  (void)Next32();
  state_ += initial_state;
  (void)Next32();
}

std::uint32_t D20Generator::Next32() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + increment_;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rotation = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rotation) | (xorshifted << ((32u - rotation) & 31u));
}

int D20Generator::Draw() {
  // Outputs below 2^32 mod 20 are rejected so that every remainder is
  // equally likely.
  constexpr std::uint32_t kThreshold = static_cast<std::uint32_t>(-kSides) % kSides;
  while (true) {
    const std::uint32_t value = Next32();
    if (value >= kThreshold) return static_cast<int>(value % kSides);
  }
}

}  // namespace player
