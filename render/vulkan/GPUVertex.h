#pragma once

#include <cstdint>

namespace Vornek::Render
{
    // The 48-byte vertex the GPU reads: position, two texture-coordinate sets, the tangent frame as a quaternion
    // in four signed bytes, colour or bone data in bytes, the displacement weight and the edge normal.
    struct GPUVertex
    {
        float position[3];
        float padding;
        float texcoords[4];
        int8_t frame[4];
        // Not skinned: colour r, g, b, a. Skinned: the bone numbers of the four pairs, largest weight first.
        uint8_t colororbones[4];
        // Skinned: the first three weights; not skinned: zero.
        uint8_t weights[3];
        // The displacement weight (the fourth weight's place in a skinned vertex).
        uint8_t displacement;
        int8_t edgenormal[3];
        uint8_t unused;
    };
    static_assert(sizeof(GPUVertex) == 48);
}
