#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

// The storage 2D textures sampled.
layout(binding = 13) uniform sampler2D textures[32];

void main()
{
    results[Invocation()] = packUnorm4x8(texelFetch(textures[slot], ivec2(gl_GlobalInvocationID.xy), 0));
}
