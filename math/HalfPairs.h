#pragma once

#include "math/Vec4.h"

#include <Imath/half.h>

#include <cstdint>
#include <cpuid.h>
#include <emmintrin.h>
#include <immintrin.h>

namespace Vornek
{
    // Two 16-bit floats in one word: `low` in bits 0-15, `high` in bits 16-31.
    inline uint32_t HalfPair(float low, float high)
    {
        return uint32_t(Imath::half(low).bits()) | uint32_t(Imath::half(high).bits()) << 16;
    }

    namespace Detail
    {
        // The processor's own conversion (round to nearest, ties to even), which gives Imath's halves for every
        // float but NaNs: those it quiets where Imath keeps a signalling one, so they are left to the caller.
        __attribute__((target("f16c"))) inline bool HalfPairsConverted(const Vec4& v, uint32_t* pairs)
        {
            const __m128 values = _mm_setr_ps(v.x, v.y, v.z, v.w);
            if (_mm_movemask_ps(_mm_cmpunord_ps(values, values)) != 0)
                return false;
            const __m128i halves = _mm_cvtps_ph(values, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
            pairs[0] = uint32_t(_mm_cvtsi128_si32(halves));
            pairs[1] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(halves, 4)));
            return true;
        }

        // Eight at a time, as HalfPairsConverted.
        __attribute__((target("avx,f16c"))) inline bool HalfEightConverted(const float* values, uint16_t* words)
        {
            const __m256 all = _mm256_loadu_ps(values);
            if (_mm256_movemask_ps(_mm256_cmp_ps(all, all, _CMP_UNORD_Q)) != 0)
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words),
                             _mm256_cvtps_ph(all, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            return true;
        }

        // Six at a time, the two lanes after them left out of the load (and of the NaN test) and given 0.
        __attribute__((target("avx,f16c"))) inline bool HalfSixConverted(const float* values, uint16_t* words)
        {
            const __m256 all = _mm256_maskload_ps(values, _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, 0, 0));
            if (_mm256_movemask_ps(_mm256_cmp_ps(all, all, _CMP_UNORD_Q)) != 0)
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words),
                             _mm256_cvtps_ph(all, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
            return true;
        }

        // The F16C bit read from the processor itself: not every compiler's __builtin_cpu_supports knows "f16c"
        // (clang 14 does not); its instructions take AVX's registers, which the system must have turned on.
        inline bool HasHalfConversion()
        {
            static const bool has = [] {
                unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
                return __builtin_cpu_supports("avx") && __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
            }();
            return has;
        }
    }

    // HalfPairs without the processor's conversion: the usual case (each component zero or in the range of normal
    // halves) is converted four at a time; anything else (infinities, NaNs, overflow, results below the normal
    // range) takes HalfPair.
    inline void HalfPairsPortable(const Vec4& v, uint32_t* pairs)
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

    // The four components as 16-bit floats in two words (x and y in `pairs[0]`, z and w in `pairs[1]`), bit for
    // bit what HalfPair gives. Colours are packed for every moving node each frame and bounds for every drawn
    // batch, so the processor converts them where it can.
    inline void HalfPairs(const Vec4& v, uint32_t* pairs)
    {
        if (Detail::HasHalfConversion() && Detail::HalfPairsConverted(v, pairs))
            return;
        HalfPairsPortable(v, pairs);
    }

    // Eight floats as 16-bit floats, bit for bit what HalfPair gives: a drawn batch's bounds each frame.
    inline void HalfEight(const float* values, uint16_t* words)
    {
        if (Detail::HasHalfConversion() && Detail::HalfEightConverted(values, words))
            return;
        for (int n = 0; n < 8; ++n)
            words[n] = Imath::half(values[n]).bits();
    }

    // Six floats in a row as 16-bit floats, bit for bit what HalfPair gives, then two zero words (eight words are
    // written; nothing after the sixth float is read): a drawn batch's bounds, read where they lie.
    inline void HalfSix(const float* values, uint16_t* words)
    {
        if (Detail::HasHalfConversion() && Detail::HalfSixConverted(values, words))
            return;
        for (int n = 0; n < 6; ++n)
            words[n] = Imath::half(values[n]).bits();
        words[6] = 0;
        words[7] = 0;
    }
}
