#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

layout(binding = 7) uniform samplerCube textures[32];

// The direction through the centre of texel (x, y) of a face, in the order +X, -X, +Y, -Y, +Z, -Z.
vec3 Direction(uvec3 id, float size)
{
    const float s = 2.0 * (float(id.x) + 0.5) / size - 1.0;
    const float t = 2.0 * (float(id.y) + 0.5) / size - 1.0;
    const vec3 directions[6] = vec3[6](vec3(1.0, -t, -s), vec3(-1.0, -t, s), vec3(s, 1.0, t), vec3(s, -1.0, -t),
                                       vec3(s, -t, 1.0), vec3(-s, -t, -1.0));
    return directions[id.z];
}

void main()
{
    const float size = float(textureSize(textures[slot], 0).x);
    results[Invocation()] = packUnorm4x8(textureLod(textures[slot], Direction(gl_GlobalInvocationID, size), 0.0));
}
