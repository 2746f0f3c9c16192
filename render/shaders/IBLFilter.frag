#version 450
#extension GL_GOOGLE_include_directive : require
// Prefilters one mip level of a specular environment cube map for its roughness (GGX, split-sum approximation),
// all six faces in one pass: output f is face f. The radiance around each texel's direction is importance-sampled
// with a Hammersley set, each sample read from the source level whose texel footprint matches the sample's solid
// angle, so bright points do not sparkle. Roughness 0 is a plain copy of the source's level 0.
// With value 1 it is the diffuse irradiance instead: the cosine-weighted mean of the radiance over the hemisphere
// around each direction.
// Block: 0 roughness (float), 16 sample count, 20 level, 24 side of the target's level 0, 28 the value (0
// specular, 1 diffuse), 32 the source's cube slot.
#include "Fullscreen.glsl"

layout(location = 0) in vec2 texcoords;
layout(location = 0) out vec4 faces[6];

const float PI = 3.14159265358979;

vec3 FaceDirection(int face, vec2 uv)
{
    const vec2 p = uv * 2.0 - 1.0;
    switch (face)
    {
    case 0: return normalize(vec3(1.0, -p.y, -p.x));
    case 1: return normalize(vec3(-1.0, -p.y, p.x));
    case 2: return normalize(vec3(p.x, 1.0, p.y));
    case 3: return normalize(vec3(p.x, -1.0, -p.y));
    case 4: return normalize(vec3(p.x, -p.y, 1.0));
    default: return normalize(vec3(-p.x, -p.y, -1.0));
    }
}

vec2 Hammersley(uint i, uint count)
{
    uint bits = i;
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return vec2(float(i) / float(count), float(bits) * 2.3283064365386963e-10);
}

vec3 SampleGgx(vec2 xi, vec3 n, float a)
{
    const float phi = 2.0 * PI * xi.x;
    const float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
    const float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
    const vec3 h = vec3(sinTheta * cos(phi), sinTheta * sin(phi), cosTheta);
    const vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    const vec3 tangent = normalize(cross(up, n));
    const vec3 bitangent = cross(n, tangent);
    return normalize(tangent * h.x + bitangent * h.y + n * h.z);
}

float Distribution(float ndoth, float a)
{
    const float a2 = a * a;
    const float d = ndoth * ndoth * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

vec3 Prefilter(int source, vec3 n, float roughness, uint count)
{
    if (roughness <= 0.0)
        return textureLod(texturescube[source], n, 0.0).rgb;
    const float a = roughness * roughness;
    const float side = float(textureSize(texturescube[source], 0).x);
    const float texelSolidAngle = 4.0 * PI / (6.0 * side * side);
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (uint i = 0u; i < count; ++i)
    {
        const vec3 h = SampleGgx(Hammersley(i, count), n, a);
        const vec3 l = normalize(2.0 * dot(n, h) * h - n);
        const float ndotl = dot(n, l);
        if (ndotl <= 0.0)
            continue;
        const float ndoth = max(dot(n, h), 0.0);
        const float pdf = Distribution(ndoth, a) * 0.25 + 1e-4;
        const float sampleSolidAngle = 1.0 / (float(count) * pdf);
        const float level = 0.5 * log2(sampleSolidAngle / texelSolidAngle);
        sum += textureLod(texturescube[source], l, max(level, 0.0)).rgb * ndotl;
        weight += ndotl;
    }
    return weight == 0.0 ? textureLod(texturescube[source], n, 0.0).rgb : sum / weight;
}

// Cosine-weighted directions around n, read from a coarse level of the source: irradiance changes slowly.
vec3 Irradiance(int source, vec3 n, uint count)
{
    const float level = max(float(textureQueryLevels(texturescube[source])) - 4.0, 0.0);
    const vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    const vec3 tangent = normalize(cross(up, n));
    const vec3 bitangent = cross(n, tangent);
    vec3 sum = vec3(0.0);
    for (uint i = 0u; i < count; ++i)
    {
        const vec2 xi = Hammersley(i, count);
        const float phi = 2.0 * PI * xi.x;
        const float sinTheta = sqrt(xi.y);
        const vec3 l = tangent * (sinTheta * cos(phi)) + bitangent * (sinTheta * sin(phi)) + n * sqrt(1.0 - xi.y);
        sum += textureLod(texturescube[source], l, level).rgb;
    }
    return sum / float(count);
}

void main()
{
    const float roughness = BlockFloat(0);
    const uint count = uint(max(BlockInt(16), 1));
    const int source = BlockInt(32);
    const bool diffuse = BlockInt(28) == 1;
    for (int face = 0; face < 6; ++face)
    {
        const vec3 n = FaceDirection(face, texcoords);
        faces[face] = vec4(diffuse ? Irradiance(source, n, count * 8u) : Prefilter(source, n, roughness, count), 1.0);
    }
}
