#pragma once

// A cube map of one colour a face, for the tests and benchmarks that light or filter a background whose every
// direction has a known colour.
#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Testing
{
    // One colour a face: +X, -X, +Y, -Y, +Z, -Z.
    using FaceColours = std::array<std::array<uint8_t, 3>, 6>;
    inline const FaceColours DistinctFaces = {
        {{255, 40, 40}, {40, 255, 40}, {40, 40, 255}, {30, 30, 30}, {255, 255, 255}, {0, 200, 255}}};

    // Opaque faces of side x side texels, clamped at the edges; null when the texture cannot be made.
    inline std::shared_ptr<Texture> CreateFaceColourCube(const FaceColours& faces, int side = 32)
    {
        std::vector<std::shared_ptr<Pixmap>> layers;
        for (const auto& colour : faces)
        {
            auto pixmap = CreatePixmap(side, side, TEXTURE_RGBA);
            auto* bytes = reinterpret_cast<uint8_t*>(pixmap->pixels->Data());
            for (int n = 0; n < side * side; ++n)
                for (int c = 0; c < 4; ++c)
                    bytes[n * 4 + c] = c < 3 ? colour[size_t(c)] : 255;
            layers.push_back(pixmap);
        }
        return CreateTexture(TEXTURE_CUBE, side, side, TEXTURE_RGBA, layers, 6,
                             TextureFlags(TEXTURE_CLAMP_U | TEXTURE_CLAMP_V));
    }
}
