/*
 * Computes the specular look-up table on the CPU and packs it for the GPU. Each cell is a Monte
 * Carlo integral evaluated at the cell's centre, which yields a scale and a bias. The pairs are
 * then converted to half floats in a pixmap, which the texture function keeps for the life of the
 * process and wraps in a new texture on each call.
 */
#include "scene/BrdfLookup.h"

#include "image/Pixmap.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "math/Vec3.h"

#include <Imath/half.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace Vornek
{
    namespace
    {
        // Mirrors the 32 bits by swapping halves, then single bits, pairs, nibbles and bytes, and
        // scales by 2^-32 to read them as a binary fraction: 1 gives 0.5, 2 gives 0.25 and 3 gives
        // 0.75.
        float RadicalInverse(uint32_t bits)
        {
            bits = (bits << 16u) | (bits >> 16u);
            bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
            bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
            bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
            bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
            return float(bits) * 2.3283064365386963e-10f;
        }

        // Smith's G1 for image-based lighting (k = roughness^2 / 2).
        float VisibilityTerm(float ndotv, float ndotl, float roughness)
        {
            const float k = roughness * roughness / 2.0f;
            return (ndotv / (ndotv * (1.0f - k) + k)) * (ndotl / (ndotl * (1.0f - k) + k));
        }

        // ndotv must be above 0, as it is a divisor below. The surface looks the same from all
        // sides, so the view vector can lie in the x-z plane.
        Vec2 Integrate(float ndotv, float roughness, int samples)
        {
            const Vec3 v(std::sqrt(1.0f - ndotv * ndotv), 0.0f, ndotv);
            const float a = roughness * roughness;
            float scale = 0.0f, bias = 0.0f;
            for (int n = 0; n < samples; ++n)
            {
                const float u1 = float(n) / float(samples);
                const float u2 = RadicalInverse(uint32_t(n));
                // The half vector drawn from the GGX distribution around the normal (0, 0, 1).
                const float phi = 2.0f * std::numbers::pi_v<float> * u1;
                // Inverts the GGX distribution: u2 = 0 gives the normal itself, and with a = 1, u2
                // = 0.75 gives sqrt(0.25) = 0.5. A small a crowds the samples around the normal.
                const float cosTheta = std::sqrt((1.0f - u2) / (1.0f + (a * a - 1.0f) * u2));
                const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
                const Vec3 h(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
                const Vec3 l = h * (2.0f * v.Dot(h)) - v;
                const float ndotl = std::max(l.z, 0.0f);
                const float ndoth = std::max(h.z, 0.0f);
                const float vdoth = std::max(v.Dot(h), 0.0f);
                // A direction below the surface adds nothing but still counts in the final
                // division by samples.
                if (ndotl <= 0.0f)
                    continue;
                // The distribution term cancels against the sampling density, which leaves only
                // these factors.
                const float g = VisibilityTerm(ndotv, ndotl, roughness) * vdoth / (ndoth * ndotv);
                const float fresnel = std::pow(1.0f - vdoth, 5.0f);
                // Schlick's F0 * (1 - f) + f is split so that F0 can be applied later. At vdoth =
                // 0.5, f is 0.03125, so most of g goes to the scale.
                scale += (1.0f - fresnel) * g;
                bias += fresnel * g;
            }
            return Vec2(scale / float(samples), bias / float(samples));
        }
    }

    std::vector<Vec2> IntegrateBrdf(int size, int samples)
    {
        // The half-cell offset keeps both inputs off 0 and 1: at size 128 they run from 0.00390625
        // to 0.99609375.
        std::vector<Vec2> table(size_t(size) * size_t(size));
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i)
                table[size_t(j) * size + i] = Integrate((float(i) + 0.5f) / float(size), (float(j) + 0.5f) / float(size), samples);
        return table;
    }

    std::shared_ptr<Pixmap> CreateBrdfLookupPixmap(int size, int samples)
    {
        const std::vector<Vec2> table = IntegrateBrdf(size, samples);
        auto pixmap = CreatePixmap(size, size, TEXTURE_RGBA16);
        if (!pixmap)
            return nullptr;
        std::vector<uint16_t> texels(table.size() * 4);
        for (size_t n = 0; n < table.size(); ++n)
        {
            texels[n * 4 + 0] = Imath::half(table[n].x).bits();
            texels[n * 4 + 1] = Imath::half(table[n].y).bits();
            texels[n * 4 + 2] = 0;
            texels[n * 4 + 3] = Imath::half(1.0f).bits();
        }
        // The size is in bytes: a 128 by 128 table takes 128 * 128 * 4 * 2 = 131072.
        pixmap->pixels->Poke(0, texels.data(), texels.size() * sizeof(uint16_t));
        return pixmap;
    }

    std::shared_ptr<Texture> CreateBrdfLookupTexture()
    {
        // A function-local static is initialised once even with several threads calling. The first
        // caller pays for 128 * 128 * 256 samples, and a null result is kept as well.
        static const std::shared_ptr<Pixmap> pixmap = CreateBrdfLookupPixmap(BrdfLookupSize, 256);
        if (!pixmap)
            return nullptr;
        return CreateTexture(TEXTURE_2D, BrdfLookupSize, BrdfLookupSize, TEXTURE_RGBA16, {pixmap});
    }
}
