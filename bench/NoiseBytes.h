#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Repeatable pseudo-random bytes (a linear congruential sequence) for benchmarks that upload or compress data.
inline std::vector<uint8_t> NoiseBytes(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    uint32_t state = 12345;
    for (uint8_t& byte : data)
    {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return data;
}
