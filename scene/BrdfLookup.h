#pragma once

#include "math/Vec2.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Texture;

    // The split-sum look-up table of image-based lighting for the GGX microfacet model (Smith visibility, Schlick
    // Fresnel): for n.v = (i + 0.5) / size along x and roughness = (j + 0.5) / size along y, the scale and bias that
    // turn F0 into the integrated specular reflectance (F0 * x + y). Integrated by importance sampling with
    // `samples` points of a Hammersley set. Row j, column i at index j * size + i.
    std::vector<Vec2> IntegrateBrdf(int size, int samples);

    // The table as a 2D half-float texture (red: scale, green: bias), computed once per process.
    std::shared_ptr<Texture> CreateBrdfLookupTexture();
}
