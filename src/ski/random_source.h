// The ski game's random source: a generator fixed entirely by this code (splitmix64), so that
// every build on every machine lays out the same trees for the same try of a run.
#pragma once

#include <cstdint>

namespace talmiro {

class RandomSource {
public:
    static constexpr std::uint64_t kSeed = 0x5EED'7A1B'17C0'FFEEull;

    // The next value, uniform on [0, 1): the top 53 bits of the next 64-bit output.
    double nextRandom() {
        state_ += 0x9E37'79B9'7F4A'7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBull;
        z = z ^ (z >> 31);
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t state_ = kSeed;
};

}  // namespace talmiro
