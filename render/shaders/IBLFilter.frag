#version 450
// Prefilters one face of a specular environment cube map for one roughness (GGX, split-sum approximation): the
// radiance around the face's direction is importance-sampled with a Hammersley set, each sample read from the mip
// level whose texel footprint matches the sample's solid angle, so bright points do not sparkle.

layout(set = 0, binding = 0) uniform samplerCube environment;

layout(push_constant) uniform Filter
{
    float roughness;
    int face;
    int samples;
    float sourcesize; // edge of the source's level 0 in texels
} settings;

layout(location = 0) in vec2 texcoords;
layout(location = 0) out vec4 colour;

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
    const float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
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

void main()
{
    const vec3 n = FaceDirection(settings.face, texcoords);
    const float a = max(settings.roughness * settings.roughness, 1e-4);
    const uint count = uint(max(settings.samples, 1));
    const float texelSolidAngle = 4.0 * PI / (6.0 * settings.sourcesize * settings.sourcesize);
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
        const float level = settings.roughness == 0.0 ? 0.0 : 0.5 * log2(sampleSolidAngle / texelSolidAngle);
        sum += textureLod(environment, l, max(level, 0.0)).rgb * ndotl;
        weight += ndotl;
    }
    colour = vec4(weight > 0.0 ? sum / weight : textureLod(environment, n, 0.0).rgb, 1.0);
}
