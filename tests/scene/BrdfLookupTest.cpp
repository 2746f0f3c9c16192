/*
 * Compares the table made by IntegrateBrdf with a brute-force integral over the hemisphere, worked
 * out separately by Quadrature. The table is read row by row, with the view cosine growing along a
 * row and the roughness from row to row, both taken at cell centres. A small table is compared at
 * five cells, and a finer one is checked for its limits.
 */
#include "scene/BrdfLookup.h"

#include "image/Texture.h"
#include "math/Vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Vornek;

namespace
{
    // The same reflectance integrals by plain quadrature over the hemisphere (no importance sampling): the GGX
    // distribution, Smith visibility with k = roughness^2 / 2 and Schlick's Fresnel split into F0 * scale + bias.
    Vec2 Quadrature(float ndotv, float roughness)
    {
        const double pi = std::numbers::pi;
        const double a = double(roughness) * roughness;
        const double k = a / 2.0;
        const Vec3 v(std::sqrt(1.0f - ndotv * ndotv), 0.0f, ndotv);
        const int steps = 600;
        double scale = 0, bias = 0;
        for (int ti = 0; ti < steps; ++ti)
            for (int pi2 = 0; pi2 < 2 * steps; ++pi2)
            {
                // Sampling at cell centres keeps theta below pi / 2, so nl stays above zero and
                // the division by 4 * nl * nv holds.
                const double theta = (ti + 0.5) * (pi / 2) / steps;
                const double phi = (pi2 + 0.5) * (2 * pi) / (2 * steps);
                // The solid angle of one cell; sin(theta) shrinks the cells towards the pole, and
                // all of them together cover about 2 * pi.
                const double area = std::sin(theta) * (pi / 2 / steps) * (2 * pi / (2 * steps));
                const Vec3 l(float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)), float(std::cos(theta)));
                const Vec3 h = (l + v).Normalize();
                const double nl = l.z, nv = ndotv, nh = h.z, vh = v.Dot(h);
                const double d = a * a / (pi * std::pow(nh * nh * (a * a - 1) + 1, 2));
                const double g = (nv / (nv * (1 - k) + k)) * (nl / (nl * (1 - k) + k));
                const double f = std::pow(1 - vh, 5);
                const double common = d * g / (4 * nl * nv) * nl * area;
                scale += (1 - f) * common;
                bias += f * common;
            }
        return Vec2(float(scale), float(bias));
    }

    TEST(BrdfLookupTest, ImportanceSamplingAgreesWithQuadrature)
    {
        const int size = 8;
        const auto table = IntegrateBrdf(size, 4096);
        ASSERT_EQ(table.size(), 64u);
        for (const auto& [i, j] : std::vector<std::pair<int, int>>{{2, 3}, {5, 5}, {7, 2}, {3, 7}, {6, 6}})
        {
            // Cell {2, 3} stands for a view cosine of 2.5 / 8 = 0.3125 and a roughness of 3.5 / 8
            // = 0.4375, at index 3 * 8 + 2 = 26.
            const Vec2 expected = Quadrature((i + 0.5f) / size, (j + 0.5f) / size);
            const Vec2 found = table[size_t(j) * size + i];
            EXPECT_NEAR(found.x, expected.x, 0.01f) << i << "," << j;
            EXPECT_NEAR(found.y, expected.y, 0.01f) << i << "," << j;
        }
        // A smooth surface seen head-on loses nothing and its Fresnel bias vanishes.
        const auto fine = IntegrateBrdf(64, 1024);
        EXPECT_NEAR(fine[63].x + fine[63].y, 1.0f, 0.02f);
        EXPECT_LT(fine[63].y, 0.01f);
        // Scale plus bias is the reflectance for F0 = 1, which cannot exceed the incoming light;
        // the small margin covers rounding.
        for (const Vec2& entry : fine)
        {
            EXPECT_GE(entry.x, 0.0f);
            EXPECT_GE(entry.y, 0.0f);
            EXPECT_LE(entry.x + entry.y, 1.0f + 1e-3f);
        }
    }
}
