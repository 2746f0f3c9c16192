#pragma once

// The image-based lighting term of the lit surface shaders evaluated on the host from the texels of the maps they
// read: the irradiance cube map at the normal, the specular cube map along the reflected view at the level the
// roughness picks (between two levels, as trilinear filtering blends them) and the BRDF look-up table at (n.v,
// roughness), every lookup filtered bilinearly with clamped edges as the engine's samplers do away from a face's
// border.

#include "math/Vec2.h"
#include "math/Vec3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Vornek::Testing
{
    // One level of a cube map, or a 2D table (one face): RGB texels row by row.
    struct TexelLevel
    {
        int size = 0;
        std::array<std::vector<Vec3>, 6> faces;
    };
    using TexelMap = std::vector<TexelLevel>; // by level

    inline Vec3 Fresnel(float cosine, const Vec3& f0)
    {
        const float k = std::pow(1.0f - cosine, 5.0f);
        return f0 + (Vec3(1.0f) - f0) * k;
    }

    // Bilinear filtering of one face at (s, t) in [0, 1], the edges clamped.
    inline Vec3 SampleFace(const TexelLevel& level, int face, float s, float t)
    {
        const std::vector<Vec3>& texels = level.faces[size_t(face)];
        const float u = s * float(level.size) - 0.5f, v = t * float(level.size) - 0.5f;
        const float x0 = std::floor(u), y0 = std::floor(v);
        const float fx = u - x0, fy = v - y0;
        auto at = [&](float x, float y) {
            const int cx = std::clamp(int(x), 0, level.size - 1), cy = std::clamp(int(y), 0, level.size - 1);
            return texels[size_t(cy) * size_t(level.size) + size_t(cx)];
        };
        const Vec3 top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
        const Vec3 bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }

    // The cube face a direction points into (+x, -x, +y, -y, +z, -z) and its (s, t), by Vulkan's cube rules.
    inline Vec3 SampleCubeLevel(const TexelLevel& level, const Vec3& d)
    {
        const float ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
        int face;
        float sc, tc, ma;
        if (ax >= ay && ax >= az)
        {
            face = d.x >= 0 ? 0 : 1;
            sc = d.x >= 0 ? -d.z : d.z;
            tc = -d.y;
            ma = ax;
        }
        else if (ay >= az)
        {
            face = d.y >= 0 ? 2 : 3;
            sc = d.x;
            tc = d.y >= 0 ? d.z : -d.z;
            ma = ay;
        }
        else
        {
            face = d.z >= 0 ? 4 : 5;
            sc = d.z >= 0 ? d.x : -d.x;
            tc = -d.y;
            ma = az;
        }
        return SampleFace(level, face, 0.5f * (sc / ma + 1.0f), 0.5f * (tc / ma + 1.0f));
    }

    // Trilinear: the two levels around `lod`, blended.
    inline Vec3 SampleCube(const TexelMap& map, const Vec3& direction, float lod)
    {
        lod = std::clamp(lod, 0.0f, float(map.size() - 1));
        const int low = int(std::floor(lod));
        const int high = std::min(low + 1, int(map.size()) - 1);
        const float f = lod - float(low);
        return SampleCubeLevel(map[size_t(low)], direction) * (1 - f) + SampleCubeLevel(map[size_t(high)], direction) * f;
    }

    struct ImageLightingMaps
    {
        const TexelMap* diffuse = nullptr;  // one level is read
        const TexelMap* specular = nullptr; // every level
        const TexelLevel* table = nullptr;  // face 0: scale in red, bias in green
        Vec3 ambient;
        float intensity = 1.0f;
    };

    // The shaders' ambient and image-based term for one surface point (normal n, towards the eye v).
    inline Vec3 ImageLighting(const ImageLightingMaps& maps, const Vec3& n, const Vec3& v, const Vec3& albedo,
                              float metalness, float roughness)
    {
        roughness = std::clamp(roughness, 0.04f, 1.0f);
        const Vec3 f0 = Vec3(0.04f) * (1.0f - metalness) + albedo * metalness;
        const float ndotv = std::max(n.Dot(v), 1e-4f);
        const Vec3 fresnel = Fresnel(ndotv, f0);
        Vec3 irradiance = maps.ambient;
        if (maps.diffuse)
            irradiance = irradiance + SampleCubeLevel(maps.diffuse->front(), n) * maps.intensity;
        Vec3 lighting = (Vec3(1.0f) - fresnel) * albedo * irradiance * (1.0f - metalness);
        if (maps.specular && maps.table)
        {
            const Vec3 r = v * -1.0f + n * (2.0f * n.Dot(v));
            const Vec3 radiance = SampleCube(*maps.specular, r, roughness * float(maps.specular->size() - 1));
            const Vec3 split = SampleFace(*maps.table, 0, ndotv, roughness);
            lighting = lighting + radiance * (f0 * split.x + Vec3(split.y)) * maps.intensity;
        }
        return lighting;
    }
}
