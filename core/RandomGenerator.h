#pragma once

#include <cstdint>

// The process's one pseudo-random source: the 32-bit Mersenne Twister MT19937 in its 2002 reference form, so a
// seeded run repeats the published sequence. Every call is serialised by one lock and may come from any thread.
// A generator that was never seeded seeds itself with 5489 on its first draw.
namespace Vornek
{
    void init_genrand(uint32_t seed);
    void init_by_array(const uint32_t keys[], int32_t length);

    uint32_t genrand_int32();
    // [0, 2^31 - 1]
    int32_t genrand_int31();
    // [0, 1]
    double genrand_real1();
    // [0, 1)
    double genrand_real2();
    // (0, 1)
    double genrand_real3();
    // [0, 1) with 53-bit resolution, from two consecutive draws.
    double genrand_res53();
}
