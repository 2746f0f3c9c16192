#pragma once

#include "image/TextureFlags.h"

#include <array>

namespace Vornek
{
    // How texels are addressed outside 0 to 1 along one axis.
    enum TextureWrap : int
    {
        TEXTURE_WRAP_REPEAT = 0,
        TEXTURE_WRAP_CLAMP = 1,  // the edge texel
        TEXTURE_WRAP_MIRROR = 2, // repeated, every other copy mirrored
    };

    // How a minified lookup chooses among mip levels.
    enum TextureMipmapFilter : int
    {
        TEXTURE_MIPMAP_AS_FILTER = -1, // the nearer level with a nearest minifying filter, a blend of two otherwise
        TEXTURE_MIPMAP_NEAREST = 0,
        TEXTURE_MIPMAP_LINEAR = 1,
        TEXTURE_MIPMAP_NONE = 2, // the first level alone
    };

    // A texture's sampling: wrapping per axis, the magnifying and minifying filters and the choice of mip level. A
    // texture's clamp bits and filter stand for it until a sampling is given.
    struct TextureSampling
    {
        std::array<TextureWrap, 3> wrap = {TEXTURE_WRAP_REPEAT, TEXTURE_WRAP_REPEAT, TEXTURE_WRAP_REPEAT};
        TextureFilter magfilter = TEXTURE_LINEAR_FILTER;
        TextureFilter minfilter = TEXTURE_LINEAR_FILTER;
        TextureMipmapFilter mipmaps = TEXTURE_MIPMAP_AS_FILTER;

        bool operator==(const TextureSampling&) const = default;

        // The sampling of clamp bits and one filter for both directions.
        static TextureSampling Of(const std::array<bool, 3>& clamp, TextureFilter filter)
        {
            TextureSampling sampling;
            for (size_t axis = 0; axis < 3; ++axis)
                sampling.wrap[axis] = clamp[axis] ? TEXTURE_WRAP_CLAMP : TEXTURE_WRAP_REPEAT;
            sampling.magfilter = sampling.minfilter = filter;
            return sampling;
        }
    };
}
