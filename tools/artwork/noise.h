#pragma once

#include <cstdint>

// A small seeded generator (SplitMix64) whose sequence is the same with every compiler and
// standard library, so that the grain of the texture never changes between regenerations.
class Noise
{
public:
    explicit Noise(std::uint64_t seed) : state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, 1).
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

    // Roughly normal with mean 0 and deviation 1 (sum of four uniforms).
    double gaussian()
    {
        return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772;
    }

private:
    std::uint64_t state = 0;
};
