#pragma once

namespace Vornek
{
    // The kinds of texture: one 2D image, a volume of 2D slices, or the six faces of a cube map.
    enum TextureType : int
    {
        TEXTURE_2D = 1,
        TEXTURE_3D = 2,
        TEXTURE_CUBE = 3,
    };
}
