#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

// The storage volume textures sampled.
layout(binding = 14) uniform sampler3D textures[32];

void main()
{
    results[Invocation()] = packUnorm4x8(texelFetch(textures[slot], ivec3(gl_GlobalInvocationID), 0));
}
