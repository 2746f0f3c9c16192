#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Vornek::Render
{
    // The 128-byte push block of a camera pass (render/shaders/Scene.glsl reads it as `pass`), as 32 words.
    using CameraPushBlock = std::array<uint32_t, 32>;

    // Words of the camera's push block the shaders read.
    enum PushWord : size_t
    {
        PUSH_CAMERA = 0,
        PUSH_ANIMATION = 1,
        PUSH_INDEXOFFSET = 2,
        PUSH_PREVIOUSANIMATION = 3,
        PUSH_FLAGS = 4,
        PUSH_WIDTH = 8,
        PUSH_HEIGHT = 9,
        PUSH_FACE = 10,
        PUSH_PROJECTION = 11,
        // The size of the camera's viewport in the target's pixels; 0 when the view covers the whole target.
        PUSH_VIEWWIDTH = 12,
        PUSH_VIEWHEIGHT = 13,
        PUSH_ENVIRONMENT = 18,
        PUSH_LIGHTGRID = 20,
        // Only in the refraction pass (else 0): the bindless slot of the depth texture of the target the camera's
        // picture ends in (the window's or its texture buffer's), and two words of -1.
        PUSH_REFRACTIONDEPTH = 21,
        PUSH_REFRACTIONEXTRA0 = 22,
        PUSH_REFRACTIONEXTRA1 = 23,
        // Only for a camera with a depth pyramid (else 0): the bindless slots of the depth texture the pass draws
        // into, of the depth history the frame reads (the depth the frame before drew) and of the pyramid.
        PUSH_DEPTH = 29,
        PUSH_DEPTHHISTORY = 30,
        PUSH_PYRAMID = 31,
    };

    // Bits of the block's render flags.
    enum RenderFlag : uint32_t
    {
        RENDER_NO_LIGHTS = 0x001,
        RENDER_NO_POSTEFFECTS = 0x002,
        // The camera's post effects sample what its pass writes besides its colour.
        RENDER_SAMPLED_NORMAL = 0x004,
        RENDER_SAMPLED_METALLICROUGHNESS = 0x008,
        RENDER_SAMPLED_ALBEDO = 0x010,
        RENDER_SAMPLED_ZPOSITION = 0x020,
        RENDER_EMPTY = 0x080,
        RENDER_NO_SHADOWS = 0x100,
        // The camera keeps a depth pyramid and history (PUSH_DEPTH to PUSH_PYRAMID).
        RENDER_PYRAMID = 0x200,
        // The camera's render mode lacks its bit of value 8.
        RENDER_NO_MODE8 = 0x400,
        RENDER_BLEND = 0x800,
    };
}
