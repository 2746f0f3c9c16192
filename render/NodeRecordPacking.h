#pragma once

#include "math/HalfPairs.h"
#include "math/Mat4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vornek::Render
{
    // The unscaled flag of a record's flag byte (word 15): rows i, j and k have unit length.
    inline constexpr uint32_t RecordUnscaledBit = 0x04u << 24;

    // The factor that rebuilds row k from i x j; 0 when i and j span no plane (an axis scaled to zero), where the
    // division would put an infinity into the record.
    inline float RecordDepthScale(const Mat4& m)
    {
        const Vec3 i = m.i.xyz(), j = m.j.xyz(), k = m.k.xyz();
        const Vec3 normal = i.Cross(j);
        const float area = normal.Length();
        const float s = k.Length() / area;
        if (!(area > 0.0f) || !std::isfinite(s))
            return 0.0f;
        return normal.Dot(k) < 0.0f ? -s : s;
    }

    inline bool IsUnitRow(const Vec4& row)
    {
        return std::fabs(1.0f - row.Dot(row)) < 0.001f;
    }

    // Puts the matrix into a 64-byte record (its rows i, j and t, the factor that rebuilds k from i x j, and the
    // unscaled flag), leaving the colour and the other words as they are. Inline: the motion walk packs every
    // moving node's record with it.
    inline void PlaceRecordMatrix(uint32_t* words, const Mat4& m)
    {
        std::memcpy(&words[0], &m.i.x, 12);
        std::memcpy(&words[4], &m.j.x, 12);
        std::memcpy(&words[12], &m.t.x, 12);
        const float s = RecordDepthScale(m);
        std::memcpy(&words[8], &s, 4);
        const bool unit = IsUnitRow(m.i) && IsUnitRow(m.j) && IsUnitRow(m.k);
        words[15] = unit ? words[15] | RecordUnscaledBit : words[15] & ~RecordUnscaledBit;
    }

    // Puts the drawn matrix and colour into a 64-byte record whose words 9, 10, 11 and 15 are set.
    inline void PlacePlainRecord(uint32_t* words, const Mat4& matrix, const Vec4& colour)
    {
        uint32_t pairs[2];
        HalfPairs(colour, pairs);
        words[3] = pairs[0];
        words[7] = pairs[1];
        PlaceRecordMatrix(words, matrix);
    }
}
