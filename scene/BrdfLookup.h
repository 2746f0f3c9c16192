#pragma once

#include "math/Vec2.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Pixmap;
    class Texture;

    constexpr int BrdfLookupSize = 128;

    // The split-sum look-up table of image-based lighting for the GGX microfacet model (Smith visibility, Schlick
    // Fresnel): for n.v = (i + 0.5) / size along x and roughness = (j + 0.5) / size along y, the scale and bias that
    // turn F0 into the integrated specular reflectance (F0 * x + y). Integrated by importance sampling with
    // `samples` points of a Hammersley set. Row j, column i at index j * size + i.
    std::vector<Vec2> IntegrateBrdf(int size, int samples);

    // The table as a half-float image (red: scale, green: bias, alpha 1); the build writes it to
    // "Materials/BRDF/lut_ggx.dds".
    std::shared_ptr<Pixmap> CreateBrdfLookupPixmap(int size, int samples);
    // The table as a 2D texture, computed once per process (for a data folder without the file).
    std::shared_ptr<Texture> CreateBrdfLookupTexture();
}
