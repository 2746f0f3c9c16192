#pragma once

#include "math/Mat4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vornek
{
    // The sixteen-byte skinning record of one bone as the renderer reads it from the animation buffer: eight half
    // floats, the translation x, y, z of the skinning matrix, its uniform scale and its rotation x, y, z, w.
    class SkinningRecord
    {
    public:
        static constexpr size_t Halves = 8;

        // Writes the record of `skin` at `index` (the list must already hold it).
        static void Write(std::vector<uint16_t>& data, size_t index, const Mat4& skin, float scale);
        // 0, 0, 0, 1, 0, 0, 0, 1: the record of a missing bone.
        static void WriteIdentity(std::vector<uint16_t>& data, size_t index);
        // The mean length of the axes of `skin`.
        static float AverageScale(const Mat4& skin);
    };
}
