/*
 * Keeps 624 words of state in one shared generator and turns them into 32-bit draws, from which
 * the other draw functions derive their ranges. Seeding fills the state and marks it as used up,
 * so the next draw first regenerates the whole block and then hands out one tempered word at a
 * time. The free functions hold the generator's lock around its members, which take no lock
 * themselves.
 */
#include "core/RandomGenerator.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace Vornek
{
    namespace
    {
        constexpr int stateSize = 624;
        constexpr int middleWord = 397;
        constexpr uint32_t matrixA = 0x9908b0dfu;
        constexpr uint32_t upperMask = 0x80000000u;
        constexpr uint32_t lowerMask = 0x7fffffffu;
        constexpr uint32_t defaultSeed = 5489u;
        constexpr uint32_t arraySeed = 19650218u;
        // One past the used-up mark of 624, so a fresh generator passes the same test in Next as a
        // spent one but can still be told apart.
        constexpr int neverSeeded = stateSize + 1;

        struct Generator
        {
            std::mutex lock;
            std::array<uint32_t, stateSize> state{};
            int index = neverSeeded;

            void Seed(uint32_t seed)
            {
                state[0] = seed;
                for (int i = 1; i < stateSize; ++i)
                {
                    const uint32_t previous = state[i - 1];
                    state[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<uint32_t>(i);
                }
                index = stateSize;
            }

            void SeedByArray(const uint32_t keys[], int length)
            {
                Seed(arraySeed);
                int i = 1;
                int j = 0;
                // At least 624 steps so that each word is mixed, and more when there are more keys
                // so that none is left out.
                for (int k = std::max(stateSize, length); k > 0; --k)
                {
                    const uint32_t previous = state[i - 1];
                    state[i] = (state[i] ^ ((previous ^ (previous >> 30)) * 1664525u)) + keys[j] +
                               static_cast<uint32_t>(j);
                    ++i;
                    ++j;
                    if (i >= stateSize)
                    {
                        // The next step, at i = 1, reads word 0 as its predecessor, so the last
                        // word is carried round.
                        state[0] = state[stateSize - 1];
                        i = 1;
                    }
                    if (j >= length)
                        j = 0;
                }
                // Goes on from where i stopped (2 after 624 steps); 623 steps touch words 1 to 623
                // once each.
                for (int k = stateSize - 1; k > 0; --k)
                {
                    const uint32_t previous = state[i - 1];
                    state[i] = (state[i] ^ ((previous ^ (previous >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
                    ++i;
                    if (i >= stateSize)
                    {
                        state[0] = state[stateSize - 1];
                        i = 1;
                    }
                }
                // The most significant bit is 1, so the state is never all zero.
                state[0] = 0x80000000u;
            }

            static uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far)
            {
                const uint32_t y = (upper & upperMask) | (lower & lowerMask);
                return far ^ (y >> 1) ^ ((y & 1u) ? matrixA : 0u);
            }

            void Regenerate()
            {
                // Works in place and in ascending order: from k = 227 on, the far word is one
                // already replaced in this pass.
                for (int k = 0; k < stateSize; ++k)
                    state[k] = Twist(state[k], state[(k + 1) % stateSize], state[(k + middleWord) % stateSize]);
                index = 0;
            }

            uint32_t Next()
            {
                if (index >= stateSize)
                {
                    if (index == neverSeeded)
                        Seed(defaultSeed);
                    Regenerate();
                }
                uint32_t y = state[index++];
                // Tempering changes only the returned copy; the stored word stays raw for the next
                // regeneration.
                y ^= y >> 11;
                y ^= (y << 7) & 0x9d2c5680u;
                y ^= (y << 15) & 0xefc60000u;
                y ^= y >> 18;
                return y;
            }
        };

        Generator& TheGenerator()
        {
            static Generator generator;
            return generator;
        }
    }

    void init_genrand(uint32_t seed)
    {
        auto& generator = TheGenerator();
        std::lock_guard guard(generator.lock);
        generator.Seed(seed);
    }

    void init_by_array(const uint32_t keys[], int32_t length)
    {
        auto& generator = TheGenerator();
        std::lock_guard guard(generator.lock);
        if (length <= 0)
        {
            // The mixing pass reads at least one key; with none, seeding by one zero key is the closest meaning.
            const uint32_t none = 0;
            generator.SeedByArray(&none, 1);
            return;
        }
        generator.SeedByArray(keys, length);
    }

    uint32_t genrand_int32()
    {
        auto& generator = TheGenerator();
        std::lock_guard guard(generator.lock);
        return generator.Next();
    }

    int32_t genrand_int31()
    {
        return static_cast<int32_t>(genrand_int32() >> 1);
    }

    double genrand_real1()
    {
        // The divisor is 2^32 - 1, so the largest draw gives exactly 1.
        return genrand_int32() * (1.0 / 4294967295.0);
    }

    double genrand_real2()
    {
        return genrand_int32() * (1.0 / 4294967296.0);
    }

    double genrand_real3()
    {
        // The half step keeps draw 0 above zero.
        return (static_cast<double>(genrand_int32()) + 0.5) * (1.0 / 4294967296.0);
    }

    double genrand_res53()
    {
        auto& generator = TheGenerator();
        // One lock spans both draws, so no other thread's draw can fall between them.
        std::lock_guard guard(generator.lock);
        const uint32_t a = generator.Next() >> 5;
        const uint32_t b = generator.Next() >> 6;
        // 27 bits of a are moved up by 26 (67108864 is 2^26), 26 bits of b fill the gap, and the
        // sum is divided by 2^53.
        return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
    }
}
