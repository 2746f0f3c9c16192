#include "math/HalfPairs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Vornek;

namespace
{
    float FromBits(uint32_t bits)
    {
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

    uint16_t Expected(float value) { return Imath::half(value).bits(); }

    // The four halves HalfPairs gives for the components, against Imath's one at a time, with the processor's
    // conversion where it has one and without it.
    void ExpectSameAsImath(const Vec4& v)
    {
        uint32_t pairs[2];
        HalfPairs(v, pairs);
        uint32_t portable[2];
        HalfPairsPortable(v, portable);
        ASSERT_EQ(portable[0], pairs[0]);
        ASSERT_EQ(portable[1], pairs[1]);
        const float components[4] = {v.x, v.y, v.z, v.w};
        const float eight[8] = {v.x, v.y, v.z, v.w, v.w, v.z, v.y, v.x};
        uint16_t halves[8];
        HalfEight(eight, halves);
        for (int n = 0; n < 8; ++n)
            ASSERT_EQ(halves[n], Imath::half(eight[n]).bits()) << "eight, lane " << n;
        // Six from the same floats: the two after them (any value, NaNs too) neither change them nor show.
        uint16_t six[8];
        HalfSix(eight, six);
        for (int n = 0; n < 6; ++n)
            ASSERT_EQ(six[n], halves[n]) << "six, lane " << n;
        ASSERT_EQ(six[6], 0);
        ASSERT_EQ(six[7], 0);
        const uint16_t got[4] = {uint16_t(pairs[0]), uint16_t(pairs[0] >> 16), uint16_t(pairs[1]),
                                 uint16_t(pairs[1] >> 16)};
        for (int n = 0; n < 4; ++n)
        {
            uint32_t bits;
            std::memcpy(&bits, &components[n], 4);
            ASSERT_EQ(got[n], Expected(components[n])) << "component " << n << " of bits 0x" << std::hex << bits;
        }
    }
}

TEST(HalfPairs, EdgesOfTheFastRangeAndTheRestMatchImathInEveryLane)
{
    // Each edge of the normal and zero ranges with its neighbours, ties rounding to even and odd, overflow to
    // infinity, infinities, quiet and signalling NaNs, half and float subnormals, signed zeros.
    const uint32_t magnitudes[] = {0x00000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x32FFFFFF, 0x33000000,
                                   0x33000001, 0x33800000, 0x387FE000, 0x387FF000, 0x387FFFFF, 0x38800000,
                                   0x38801000, 0x38803000, 0x38800FFF, 0x38801001, 0x3F800000, 0x3F801000,
                                   0x3F803000, 0x3F7FF000, 0x3EAAAAAB, 0x477FDFFF, 0x477FE000, 0x477FEFFF,
                                   0x477FF000, 0x477FFFFF, 0x47800000, 0x7F7FFFFF, 0x7F800000, 0x7F800001,
                                   0x7FA00000, 0x7FC00000, 0x7FFFFFFF};
    std::vector<float> values;
    for (const uint32_t magnitude : magnitudes)
    {
        values.push_back(FromBits(magnitude));
        values.push_back(FromBits(magnitude | 0x80000000u));
    }
    // Every value in every lane, beside a fast one (1) and beside each of the others.
    for (const float value : values)
        for (const float other : values)
        {
            ExpectSameAsImath(Vec4(value, other, 1.0f, other));
            ExpectSameAsImath(Vec4(1.0f, value, other, 0.5f));
            ExpectSameAsImath(Vec4(other, 1.0f, value, 1.0f));
            ExpectSameAsImath(Vec4(0.25f, other, 1.0f, value));
        }
}

TEST(HalfPairs, ASweepOverTheFloatBitPatternsMatchesImath)
{
    // Every 509th bit pattern (odd, so the low mantissa bits that decide rounding vary), four at a time.
    constexpr uint64_t Step = 509;
    for (uint64_t bits = 0; bits + 3 * Step <= 0xFFFFFFFFu; bits += 4 * Step)
        ExpectSameAsImath(Vec4(FromBits(uint32_t(bits)), FromBits(uint32_t(bits + Step)),
                               FromBits(uint32_t(bits + 2 * Step)), FromBits(uint32_t(bits + 3 * Step))));
}
