// The fragment stage of surfaces: the material's colour, textures and metal-roughness parameters, lit by the view's
// directional lights, the ambient light and the world's image-based lighting (diffuse and specular environment
// maps with the BRDF look-up table). ALPHA_MASK discards texels with alpha below one half; TRANSPARENT writes
// premultiplied colour for the blended pass; UNLIT keeps the surface colour without lighting; DEPTH_ONLY writes
// nothing but the mask's discards.

#include "Scene.glsl"

layout(location = 0) in vec3 worldposition;
layout(location = 1) in vec4 texcoords;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec3 tangent;
layout(location = 4) in vec3 bitangent;
layout(location = 5) in vec4 colour;
layout(location = 6) flat in uint material;
layout(location = 7) flat in uint node;

#ifndef DEPTH_ONLY
layout(location = 0) out vec4 result;
#endif

const float PI = 3.14159265358979;
const float MaskCutoff = 0.5;

vec4 SampleSlot(uint slot, vec4 fallback)
{
    const int index = MaterialTexture(material, slot);
    if (index < 0)
        return fallback;
    const vec4 transform = slot < 16u ? MaterialTextureTransform(material, slot) : vec4(1.0, 1.0, 0.0, 0.0);
    return texture(textures2d[nonuniformEXT(index)], texcoords.xy * transform.xy + transform.zw);
}

vec4 SurfaceColour()
{
    return MaterialVec4(material, 0u) * colour * SampleSlot(SLOT_BASE, vec4(1.0));
}

#if !defined(DEPTH_ONLY) && !defined(UNLIT)
vec3 SurfaceNormal()
{
    const vec3 n = normalize(normal);
    const int index = MaterialTexture(material, SLOT_NORMAL);
    if (index < 0)
        return n;
    vec3 texel = SampleSlot(SLOT_NORMAL, vec4(0.5, 0.5, 1.0, 1.0)).xyz * 2.0 - 1.0;
    if ((MaterialFlags(material) & MATERIAL_TWO_CHANNEL_NORMALS) != 0u)
        texel.z = sqrt(max(1.0 - dot(texel.xy, texel.xy), 0.0));
    const mat3 frame = mat3(normalize(tangent), normalize(bitangent), n);
    return normalize(frame * texel);
}

float Distribution(float ndoth, float alpha)
{
    const float a2 = alpha * alpha;
    const float d = ndoth * ndoth * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

float Visibility(float ndotv, float ndotl, float roughness)
{
    const float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    return 1.0 / ((ndotv * (1.0 - k) + k) * (ndotl * (1.0 - k) + k) * 4.0);
}

vec3 Fresnel(float cosine, vec3 f0) { return f0 + (1.0 - f0) * pow(1.0 - cosine, 5.0); }

// Light arriving from direction l (towards the light) with this radiance.
vec3 DirectLight(vec3 n, vec3 v, vec3 l, vec3 radiance, vec3 albedo, vec3 f0, float metalness, float roughness)
{
    const float ndotl = dot(n, l);
    if (ndotl <= 0.0)
        return vec3(0.0);
    const vec3 h = normalize(v + l);
    const float ndotv = max(dot(n, v), 1e-4);
    const vec3 fresnel = Fresnel(max(dot(h, v), 0.0), f0);
    const float alpha = max(roughness * roughness, 1e-3);
    const vec3 specular = fresnel * Distribution(max(dot(n, h), 0.0), alpha) * Visibility(ndotv, ndotl, roughness);
    const vec3 diffuse = (1.0 - fresnel) * (1.0 - metalness) * albedo / PI;
    return (diffuse + specular) * radiance * ndotl;
}

// The view's directional lights: the light grid's directional block holds their node ids. A light shines along
// the k axis of its node; its colour is the node colour.
vec3 DirectionalLights(vec3 n, vec3 v, vec3 albedo, vec3 f0, float metalness, float roughness)
{
    vec3 sum = vec3(0.0);
    if ((pass.renderflags & RENDER_NO_LIGHTS) != 0u || pass.lightgridoffset < 0)
        return sum;
    const uint base = uint(pass.lightgridoffset);
    const uint block = base + lightgrid[base];
    const uint count = min(lightgrid[block], 64u);
    for (uint n0 = 0u; n0 < count; ++n0)
    {
        const uint light = lightgrid[block + 1u + n0];
        const NodeTransform transform = LoadNodeTransform(light);
        const vec3 l = -normalize(transform.k);
        sum += DirectLight(n, v, l, NodeColour(light).rgb, albedo, f0, metalness, roughness);
    }
    return sum;
}

vec3 ImageLighting(vec3 n, vec3 v, vec3 albedo, vec3 f0, float metalness, float roughness)
{
    const int diffusemap = EnvironmentMap(ENVIRONMENT_DIFFUSE);
    const int specularmap = EnvironmentMap(ENVIRONMENT_SPECULAR);
    const int lookup = EnvironmentMap(ENVIRONMENT_BRDF);
    const float ndotv = max(dot(n, v), 1e-4);
    const vec3 fresnel = Fresnel(ndotv, f0);
    vec3 irradiance = AmbientLight();
    if (diffusemap >= 0)
        irradiance += texture(texturescube[nonuniformEXT(diffusemap)], n).rgb * IblIntensity();
    vec3 lighting = (1.0 - fresnel) * (1.0 - metalness) * albedo * irradiance;
    if (specularmap >= 0 && lookup >= 0)
    {
        const vec3 r = reflect(-v, n);
        const float levels = float(textureQueryLevels(texturescube[nonuniformEXT(specularmap)]) - 1);
        const vec3 radiance = textureLod(texturescube[nonuniformEXT(specularmap)], r, roughness * levels).rgb;
        const vec2 split = texture(textures2d[nonuniformEXT(lookup)], vec2(ndotv, roughness)).rg;
        lighting += radiance * (f0 * split.x + split.y) * IblIntensity();
    }
    return lighting;
}
#endif

void main()
{
    const vec4 surface = SurfaceColour();
#if defined(ALPHA_MASK)
    if (surface.a < MaskCutoff)
        discard;
#endif
#if !defined(DEPTH_ONLY)
    vec3 emission = MaterialVec4(material, 4u).rgb * SampleSlot(SLOT_EMISSION, vec4(1.0)).rgb;
#if defined(UNLIT)
    vec3 shaded = surface.rgb + emission;
#else
    const vec4 metalrough = SampleSlot(SLOT_METALROUGHNESS, vec4(1.0));
    const float metalness = clamp(MaterialFloat(material, 20u) * metalrough.b, 0.0, 1.0);
    const float roughness = clamp(MaterialFloat(material, 21u) * metalrough.g, 0.04, 1.0);
    const float occlusion = SampleSlot(SLOT_OCCLUSION, vec4(1.0)).r;
    const vec3 n = SurfaceNormal();
    const vec3 v = normalize(CameraPosition() - worldposition);
    const vec3 f0 = mix(vec3(0.04), surface.rgb, metalness);
    vec3 shaded = DirectionalLights(n, v, surface.rgb, f0, metalness, roughness) +
                  ImageLighting(n, v, surface.rgb, f0, metalness, roughness) * occlusion + emission;
#endif
#if defined(TRANSPARENT)
    result = vec4(shaded * surface.a, surface.a);
#else
    result = vec4(shaded, 1.0);
#endif
#endif
}
