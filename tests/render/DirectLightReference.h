#pragma once

// The lit surface shaders' light arriving from one direction, evaluated on the host: the GGX distribution, the
// Smith-Schlick visibility with k = (roughness + 1)^2 / 8, Schlick's Fresnel and a Lambert diffuse part that the
// Fresnel part leaves; the light's colour is what it casts on a surface square to it, so the whole is scaled by pi
// (a white surface facing a light of colour 1 reflects 1).

#include "ImageLightingReference.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Testing
{
    // Light of this radiance from direction l (towards the light) at a point with normal n, seen from direction v.
    inline Vec3 DirectLight(const Vec3& n, const Vec3& v, const Vec3& l, const Vec3& radiance, const Vec3& albedo,
                            float metalness, float roughness)
    {
        constexpr float Pi = 3.14159265358979f;
        roughness = std::clamp(roughness, 0.04f, 1.0f);
        const float ndotl = n.Dot(l);
        if (ndotl <= 0.0f)
            return Vec3(0.0f);
        const Vec3 f0 = Vec3(0.04f) * (1.0f - metalness) + albedo * metalness;
        const Vec3 h = (v + l).Normalize();
        const float ndotv = std::max(n.Dot(v), 1e-4f);
        const Vec3 fresnel = Fresnel(std::max(h.Dot(v), 0.0f), f0);
        const float alpha = std::max(roughness * roughness, 1e-3f), a2 = alpha * alpha;
        const float ndoth = std::max(n.Dot(h), 0.0f);
        const float d = ndoth * ndoth * (a2 - 1.0f) + 1.0f;
        const float distribution = a2 / (Pi * d * d);
        const float k = (roughness + 1.0f) * (roughness + 1.0f) / 8.0f;
        const float visibility = 1.0f / ((ndotv * (1.0f - k) + k) * (ndotl * (1.0f - k) + k) * 4.0f);
        const Vec3 specular = fresnel * (distribution * visibility);
        const Vec3 diffuse = (Vec3(1.0f) - fresnel) * albedo * ((1.0f - metalness) / Pi);
        return (diffuse + specular) * radiance * (ndotl * Pi);
    }

    // The ambient part of a surface without image-based maps.
    inline Vec3 AmbientPart(const Vec3& n, const Vec3& v, const Vec3& albedo, const Vec3& ambient, float metalness)
    {
        const Vec3 f0 = Vec3(0.04f) * (1.0f - metalness) + albedo * metalness;
        return (Vec3(1.0f) - Fresnel(std::max(n.Dot(v), 1e-4f), f0)) * albedo * ambient * (1.0f - metalness);
    }
}
