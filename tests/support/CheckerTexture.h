#pragma once

// A texture of square cells in two colours, sampled nearest: a pattern whose every texel is known.

#include "image/Pixmap.h"
#include "image/Texture.h"
#include "math/Vec4.h"

#include <memory>

namespace Vornek::Testing
{
    inline std::shared_ptr<Texture> CreateCheckerTexture(int side, const Vec4& even, const Vec4& odd)
    {
        auto pixmap = CreatePixmap(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                pixmap->WritePixel(x, y, ((x + y) & 1) ? odd : even);
        return CreateTexture(TEXTURE_2D, side, side, TEXTURE_RGBA, {pixmap}, 1, TEXTURE_DEFAULT, TEXTURE_NEAREST);
    }
}
