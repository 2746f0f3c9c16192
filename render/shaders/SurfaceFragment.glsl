// The fragment stage of surfaces: the material's colour, textures and metal-roughness parameters, lit by the view's
// directional lights, the ambient light and image-based lighting (the world's diffuse and specular environment
// maps, or a probe's inside its box, with the BRDF look-up table). ALPHA_MASK discards texels with alpha below one half; transparent materials
// (and every surface with TRANSPARENT) get premultiplied colour for the blend state; UNLIT keeps the surface colour
// without lighting; DEPTH_ONLY writes nothing but the mask's discards. REFRACTION (with TRANSPARENT) also writes
// how far the scene behind it moves on the screen and its roughness for the refraction effect. TERRAIN takes the colour from the terrain's
// layers and the normal from its normal map, and masks by its visibility map (holes). Every colour written goes through
// the camera's fog (Fog.glsl). SPECULAR_GLOSS lights the surface by its specular colour and glossiness instead of
// metalness and roughness.

#include "Scene.glsl"
#include "Fog.glsl"
#include "SurfaceFeatures.glsl"

layout(location = 0) in vec3 worldposition;
layout(location = 1) in vec4 texcoords;
layout(location = 2) in vec3 normal;
layout(location = 3) in vec3 tangent;
layout(location = 4) in vec3 bitangent;
layout(location = 5) in vec4 colour;
layout(location = 6) flat in uint material;
layout(location = 7) flat in uint node;
// The draw's material values from the vertex stage (what SurfaceVertex.glsl writes at locations 9 to 18).
layout(location = 9) flat in vec4 materialcolour;
layout(location = 10) flat in vec3 materialemission;
layout(location = 11) flat in vec4 basetransform;
layout(location = 12) flat in vec4 emissiontransform;
layout(location = 13) flat in ivec4 materialslots;
layout(location = 14) flat in ivec4 shadingslots;
layout(location = 15) flat in vec2 shadingfactors;
layout(location = 16) flat in vec4 normaltransform;
layout(location = 17) flat in vec4 metalroughtransform;
layout(location = 18) flat in vec4 occlusiontransform;
// The instance's colour (vertex colour x node colour) at the triangle's first vertex.
layout(location = 19) flat in vec4 flatcolour;
// The clip distances of a clipped node (SurfaceVertex.glsl).
layout(location = 20) in vec4 clipcut;

#ifndef DEPTH_ONLY
layout(location = 0) out vec4 result;
#include "ExtraBuffers.glsl"
#endif
#ifdef REFRACTION
// x, y: how far the scene behind moves along the screen's right and down, in screen widths and heights: the
// surface's normal on the screen times the material's refraction amount (0 with an index of 1); z: the surface's
// roughness, which picks how blurred a level of the scene is read; w: 1 (the attachment's blending keeps the last
// surface drawn).
layout(location = 1) out vec4 refracted;
#endif

const float PI = 3.14159265358979;
const float MaskCutoff = 0.5;

// A slot of the draw's material. The material is the draw's own (the word at its first instance), so its texture
// indices are the same for every fragment of one draw, and each draw of a multi-draw is a group apart: the index is
// dynamically uniform and needs no non-uniform qualifier, which costs a loop over the distinct indices of each
// group of fragments on drivers that honour it.
vec4 SampleTexture(int index, vec4 transform, vec4 fallback)
{
    if (index < 0)
        return fallback;
    return texture(textures2d[index], texcoords.xy * transform.xy + transform.zw);
}

// A slot that the pipeline's constant may say is empty for all its surfaces.
vec4 SampleSlot(bool used, int index, vec4 transform, vec4 fallback)
{
    return used ? SampleTexture(index, transform, fallback) : fallback;
}

uint SurfaceFlags() { return uint(materialslots.z); }

#ifdef TERRAIN
// The terrain's normal map holds x and z of its world normal in red and green.
vec3 TerrainNormal()
{
    const int normals = MaterialTexture(material, SLOT_TERRAIN_NORMALS);
    if (normals < 0)
        return normalize(normal);
    const vec2 size = vec2(textureSize(textures2d[nonuniformEXT(normals)], 0));
    const vec2 xz = texture(textures2d[nonuniformEXT(normals)], (texcoords.zw + 0.5) / size).rg * 2.0 - 1.0;
    return normalize(vec3(xz.x, sqrt(max(1.0 - dot(xz, xz), 0.0)), xz.y));
}

// Up to four layers per terrain cell: their ids at the cell in the layer map, their weights at the cell's four
// corners in the weight map (twice the resolution), blended across the cell. A layer's entry in the terrain's node
// record (word 32 + id) holds its material index plus one in bits 0 to 13, its mapping in bits 14 (vertical) and
// 15 (trilinear), and 1 / its texture scale as a half float in bits 16 to 31. Horizontal mapping lays the base
// texture across the world's x and z; vertical stands it on the plane facing the surface's larger horizontal
// normal axis (x and y, or z and y); trilinear blends the three planes by the normal's share of each axis.
const uint LAYER_VERTICAL = 0x4000u;
const uint LAYER_TRILINEAR = 0x8000u;

vec4 LayerSample(int base, vec2 coordinates)
{
    return texture(textures2d[nonuniformEXT(base)], coordinates);
}

vec4 LayerTexture(int base, uint entry, vec3 position)
{
    const vec3 at = position * unpackHalf2x16(entry).y;
    const vec3 facing = abs(TerrainNormal());
    if ((entry & LAYER_VERTICAL) != 0u)
        return LayerSample(base, facing.x > facing.z ? at.zy : at.xy);
    if ((entry & LAYER_TRILINEAR) != 0u)
    {
        const vec3 share = facing / max(facing.x + facing.y + facing.z, 1e-5);
        return share.x * LayerSample(base, at.zy) + share.y * LayerSample(base, at.xz) +
               share.z * LayerSample(base, at.xy);
    }
    return LayerSample(base, at.xz);
}

vec4 LayerColour(uint id, vec3 position)
{
    const uint entry = noderecords[node * 16u + 32u + id];
    const int layermaterial = int(entry & 0x3FFFu) - 1;
    if (layermaterial < 0)
        return vec4(0.0);
    vec4 layer = MaterialVec4(uint(layermaterial), 0u);
    const int base = MaterialTexture(uint(layermaterial), SLOT_BASE);
    if (base >= 0)
        layer *= LayerTexture(base, entry, position);
    return layer;
}

vec4 SurfaceColour()
{
    const int layers = MaterialTexture(material, SLOT_TERRAIN_LAYERS);
    const int weights = MaterialTexture(material, SLOT_TERRAIN_WEIGHTS);
    if (layers < 0 || weights < 0)
        return materialcolour * colour;
    const vec2 texel = texcoords.zw;
    const ivec2 last = textureSize(texturesuint[nonuniformEXT(layers)], 0) - 1;
    const ivec2 cell = clamp(ivec2(floor(texel)), ivec2(0), last);
    const vec2 across = clamp(texel - vec2(cell), 0.0, 1.0);
    const uvec4 ids = texelFetch(texturesuint[nonuniformEXT(layers)], cell, 0);
    const ivec2 corner = cell * 2;
    const vec4 w00 = texelFetch(textures2d[nonuniformEXT(weights)], corner, 0);
    const vec4 w10 = texelFetch(textures2d[nonuniformEXT(weights)], corner + ivec2(1, 0), 0);
    const vec4 w01 = texelFetch(textures2d[nonuniformEXT(weights)], corner + ivec2(0, 1), 0);
    const vec4 w11 = texelFetch(textures2d[nonuniformEXT(weights)], corner + ivec2(1, 1), 0);
    const vec4 w = mix(mix(w00, w10, across.x), mix(w01, w11, across.x), across.y);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    // A channel without weight is free; id 0 with weight is the first layer, which shows like any other.
    for (int n = 0; n < 4; ++n)
    {
        if (w[n] <= 0.0)
            continue;
        sum += w[n] * LayerColour(ids[n], worldposition);
        total += w[n];
    }
    return total > 0.0 ? vec4(sum.rgb / total, 1.0) * colour : materialcolour * colour;
}

float SurfaceCoverage()
{
    const int visibility = MaterialTexture(material, SLOT_TERRAIN_VISIBILITY);
    if (visibility < 0)
        return 1.0;
    const ivec2 last = textureSize(textures2d[nonuniformEXT(visibility)], 0) - 1;
    return texelFetch(textures2d[nonuniformEXT(visibility)], clamp(ivec2(floor(texcoords.zw)), ivec2(0), last), 0).r;
}
#else
// The material colour x the instance colour x the base texture, each factor left out where the pipeline's
// constants say it is white for every surface.
vec4 SurfaceColour()
{
    const vec4 instance = UsesVertexColour ? colour : flatcolour;
    const vec4 tinted = UsesMaterialColour ? materialcolour * instance : instance;
    return UsesBaseTexture ? tinted * SampleTexture(materialslots.x, basetransform, vec4(1.0)) : tinted;
}
#endif

#if !defined(DEPTH_ONLY) && !defined(UNLIT)
#ifdef TERRAIN
vec3 SurfaceNormal() { return TerrainNormal(); }
#else
vec3 SurfaceNormal()
{
    const vec3 n = normalize(normal);
    const int index = shadingslots.x;
    if (!UsesNormalTexture || index < 0)
        return n;
    vec3 texel = SampleTexture(index, normaltransform, vec4(0.5, 0.5, 1.0, 1.0)).xyz * 2.0 - 1.0;
    if ((SurfaceFlags() & MATERIAL_TWO_CHANNEL_NORMALS) != 0u)
        texel.z = sqrt(max(1.0 - dot(texel.xy, texel.xy), 0.0));
    const mat3 frame = mat3(normalize(tangent), normalize(bitangent), n);
    return normalize(frame * texel);
}
#endif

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

// Light arriving from direction l (towards the light) with this radiance. A light's colour is the light it casts on
// a surface square to it, so the Lambert part's 1 / PI cancels: a white surface facing a light of colour 1 is white.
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
    return (diffuse + specular) * radiance * (ndotl * PI);
}

#include "Lights.glsl"

// The view's directional lights: the light grid's directional block holds their node ids. A light shines along
// the k axis of its node; its colour is the node colour.
vec3 DirectionalLights(vec3 n, vec3 v, vec3 albedo, vec3 f0, float metalness, float roughness)
{
    vec3 sum = vec3(0.0);
    if ((!ProbeCapture && (pass.renderflags & RENDER_NO_LIGHTS) != 0u) || pass.lightgridoffset < 0)
        return sum;
    const uint base = uint(pass.lightgridoffset);
    const uint block = base + lightgrid[base];
    const uint count = min(lightgrid[block], 64u);
    for (uint n0 = 0u; n0 < count; ++n0)
    {
        const uint light = lightgrid[block + 1u + n0];
        const NodeTransform transform = LoadNodeTransform(light);
        const vec3 l = -normalize(transform.k);
        sum += DirectLight(n, v, l, NodeColour(light).rgb, albedo, f0, metalness, roughness) *
               DirectionalShadow(light, worldposition, normalize(normal));
    }
    return sum;
}

// Image-based lighting from one pair of filtered maps (either may be missing: -1).
vec3 EnvironmentLighting(ivec2 maps, vec3 n, vec3 v, vec3 albedo, vec3 f0, float metalness, float roughness)
{
    const int diffusemap = maps.x, specularmap = maps.y;
    const int lookup = EnvironmentMap(ENVIRONMENT_BRDF);
    const float ndotv = max(dot(n, v), 1e-4);
    const vec3 fresnel = Fresnel(ndotv, f0);
    vec3 lighting = vec3(0.0);
    // The irradiance map and the look-up table are read at level 0 with an explicit level: a flat face gives the
    // normal (and, seen square-on, ndotv) no derivatives, and an anisotropic sampler then divides zero by zero
    // (NaN on the software driver). Neither has detail for lower levels to add.
    if (diffusemap >= 0)
        lighting += (1.0 - fresnel) * (1.0 - metalness) * albedo *
                    textureLod(texturescube[nonuniformEXT(diffusemap)], n, 0.0).rgb * IblIntensity();
    if (specularmap >= 0 && lookup >= 0)
    {
        const vec3 r = reflect(-v, n);
        const float levels = float(textureQueryLevels(texturescube[nonuniformEXT(specularmap)]) - 1);
        const vec3 radiance = textureLod(texturescube[nonuniformEXT(specularmap)], r, roughness * levels).rgb;
        const vec2 split = textureLod(textures2d[nonuniformEXT(lookup)], vec2(ndotv, roughness), 0.0).rg;
        lighting += radiance * (f0 * split.x + split.y) * IblIntensity();
    }
    return lighting;
}

// The ambient light with the maps of the probes whose boxes hold the fragment, each by its weight, and the
// world's maps for what their weights leave (where probes overlap past a full weight, they share it in proportion).
vec3 ImageLighting(vec3 n, vec3 v, vec3 albedo, vec3 f0, float metalness, float roughness)
{
    const ProbeBlend probes = ProbesAt(worldposition);
    float total = 0.0;
    for (uint index = 0u; index < probes.count; ++index)
        total += probes.weights[index];
    const float share = total > 1.0 ? 1.0 / total : 1.0;
    vec3 lighting = (1.0 - Fresnel(max(dot(n, v), 1e-4), f0)) * (1.0 - metalness) * albedo * AmbientLight();
    const ivec2 worldmaps = WorldLightingMaps();
    if (total < 1.0)
        lighting += EnvironmentLighting(worldmaps, n, v, albedo, f0, metalness, roughness) * (1.0 - total);
    for (uint index = 0u; index < probes.count; ++index)
        lighting += EnvironmentLighting(probes.maps[index], n, v, albedo, f0, metalness, roughness) *
                    probes.weights[index] * share;
    return lighting;
}
#endif

void main()
{
    if (!ClipsInVertexStage && any(lessThan(clipcut, vec4(0.0))))
        discard;
#if defined(TERRAIN) && defined(ALPHA_MASK)
    if (SurfaceCoverage() < MaskCutoff)
        discard;
#endif
    const vec4 surface = SurfaceColour();
#if defined(ALPHA_MASK) && !defined(TERRAIN)
    if (surface.a < MaskCutoff)
        discard;
#endif
#if !defined(DEPTH_ONLY)
    const vec3 emission = UsesEmission
                              ? materialemission * SampleTexture(materialslots.y, emissiontransform, vec4(1.0)).rgb
                              : vec3(0.0);
#if defined(UNLIT)
    vec3 shaded = UsesEmission ? surface.rgb + emission : surface.rgb;
    WriteExtraBuffers(normalize(normal), vec3(1.0, 1.0, 0.0), surface, worldposition);
#else
#ifdef TERRAIN
    const vec4 metalrough = vec4(1.0); // slot 2 of the terrain material is its visibility map
#else
    const vec4 metalrough = SampleSlot(UsesMetalRoughTexture, shadingslots.y, metalroughtransform, vec4(1.0));
#endif
#ifdef SPECULAR_GLOSS
    // Slot 2 holds the specular colour in rgb and the glossiness in alpha, each scaled by the material's factor:
    // its specular colour, and its roughness, which is 1 - the glossiness factor. The surface colour is the
    // diffuse colour, weighted by 1 - Fresnel as the metal-roughness path weights a dielectric's.
    const float metalness = 0.0;
    const float roughness = clamp(1.0 - (1.0 - shadingfactors.y) * metalrough.a, 0.04, 1.0);
    const vec3 f0 = MaterialVec4(material, 8u).rgb * metalrough.rgb;
#else
    const float metalness = clamp(shadingfactors.x * metalrough.b, 0.0, 1.0);
    const float roughness = clamp(shadingfactors.y * metalrough.g, 0.04, 1.0);
    const vec3 f0 = mix(vec3(0.04), surface.rgb, metalness);
#endif
    const float occlusion = SampleSlot(UsesOcclusionTexture, shadingslots.z, occlusiontransform, vec4(1.0)).r;
    const vec3 n = SurfaceNormal();
    const vec3 v = normalize(CameraPosition() - worldposition);
    WriteExtraBuffers(n, vec3(occlusion, roughness, metalness), surface, worldposition);
    vec3 shaded = DirectionalLights(n, v, surface.rgb, f0, metalness, roughness) +
                  GridLights(worldposition, normalize(normal), n, v, surface.rgb, f0, metalness, roughness) +
                  ImageLighting(n, v, surface.rgb, f0, metalness, roughness) * occlusion;
    if (UsesEmission)
        shaded += emission;
#endif
#if defined(TRANSPARENT)
    const bool blended = true;
#else
    // A transparent material is drawn blended with these modules too, whenever no refraction pass is planned.
    const bool blended = UsesTransparency && (SurfaceFlags() & MATERIAL_TRANSPARENT) != 0u;
#endif
    shaded = FoggedAt(shaded, worldposition);
    result = blended ? vec4(shaded * surface.a, surface.a) : vec4(shaded, 1.0);
#endif
#ifdef REFRACTION
#ifdef UNLIT
    const vec3 facing = normalize(normal);
#else
    const vec3 facing = n;
#endif
    const NodeTransform view = LoadNodeTransform(pass.cameraid);
    const vec2 onscreen = vec2(dot(facing, normalize(view.i)), -dot(facing, normalize(view.j)));
    const float strength = MaterialFloat(material, 28u) != 1.0 ? MaterialFloat(material, 29u) : 0.0;
    // The roughness without the lighting's floor of 0.04: a smooth surface shows the scene behind it sharp.
#if defined(UNLIT)
    const float blur = clamp(shadingfactors.y, 0.0, 1.0);
#elif defined(SPECULAR_GLOSS)
    const float blur = clamp(1.0 - (1.0 - shadingfactors.y) * metalrough.a, 0.0, 1.0);
#else
    const float blur = clamp(shadingfactors.y * metalrough.g, 0.0, 1.0);
#endif
    refracted = vec4(onscreen * strength, blur, 1.0);
#endif
}
