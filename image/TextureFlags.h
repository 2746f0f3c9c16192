#pragma once

namespace Vornek
{
    // Bits of a texture's description. Only TEXTURE_MIPMAPS, the clamp bits and TEXTURE_GENMIPMAPS change what the
    // main-thread texture does; the other bits travel to the render twin unchanged.
    enum TextureFlags : int
    {
        TEXTURE_DEFAULT = 0,
        TEXTURE_RENDERTARGET = 1, // usable as a colour attachment, or a depth attachment for depth formats
        TEXTURE_MIPMAPS = 2,      // a full mip chain
        TEXTURE_CLAMP_U = 4,
        TEXTURE_CLAMP_V = 8,
        TEXTURE_CLAMP_W = 16,
        TEXTURE_CUBEARRAY = 32,   // a cube viewed as six 2D layers
        TEXTURE_STORAGE = 64,     // usable as a storage image
        TEXTURE_GENMIPMAPS = 128, // lower levels are generated after the given ones are uploaded
        TEXTURE_LINEAR = 256,     // linear tiling
    };

    inline TextureFlags operator|(TextureFlags a, TextureFlags b)
    {
        return TextureFlags(int(a) | int(b));
    }

    // Vulkan filter numbers; -1 given to CreateTexture asks it to choose.
    enum TextureFilter : int
    {
        TEXTURE_FILTER_CHOOSE = -1,
        TEXTURE_NEAREST = 0,
        TEXTURE_LINEAR_FILTER = 1,
        TEXTURE_CUBIC = 1000015000,
    };
}
