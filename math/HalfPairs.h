#pragma once

#include "math/Vec4.h"

#include <Imath/half.h>

#include <cstdint>
#include <emmintrin.h>

namespace Vornek
{
    // Two 16-bit floats in one word: `low` in bits 0-15, `high` in bits 16-31.
    inline uint32_t HalfPair(float low, float high)
    {
        return uint32_t(Imath::half(low).bits()) | uint32_t(Imath::half(high).bits()) << 16;
    }

    // The four components as 16-bit floats in two words (x and y in `pairs[0]`, z and w in `pairs[1]`), bit for
    // bit what HalfPair gives. Colours are packed for every moving node each frame, so the usual case (each
    // component zero or in the range of normal halves) is converted four at a time; anything else (infinities,
    // NaNs, overflow, results below the normal range) takes HalfPair.
    inline void HalfPairs(const Vec4& v, uint32_t* pairs)
    {
        const __m128i bits = _mm_castps_si128(_mm_setr_ps(v.x, v.y, v.z, v.w));
        const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
        // Normal halves come from magnitudes 0x38800000 to 0x477FEFFF; below 0x33000001 the half is a signed zero.
        const __m128i normal = _mm_and_si128(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x387FFFFF)),
                                             _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x477FF000)));
        const __m128i zero = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x33000001));
        if (_mm_movemask_epi8(_mm_or_si128(normal, zero)) != 0xFFFF) [[unlikely]]
        {
            pairs[0] = HalfPair(v.x, v.y);
            pairs[1] = HalfPair(v.z, v.w);
            return;
        }
        // Rebias the exponent and round the mantissa to nearest, ties to even.
        const __m128i rebiased = _mm_sub_epi32(magnitude, _mm_set1_epi32(0x38000000));
        const __m128i odd = _mm_and_si128(_mm_srli_epi32(rebiased, 13), _mm_set1_epi32(1));
        const __m128i rounded =
            _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(rebiased, _mm_set1_epi32(0x00000FFF)), odd), 13);
        const __m128i sign = _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000));
        const __m128i halves = _mm_or_si128(sign, _mm_and_si128(rounded, normal));
        // Each 64-bit lane becomes low | high << 16 in its lower word.
        const __m128i joined = _mm_or_si128(halves, _mm_srli_epi64(halves, 16));
        pairs[0] = uint32_t(_mm_cvtsi128_si32(joined));
        pairs[1] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(joined, 8)));
    }
}
