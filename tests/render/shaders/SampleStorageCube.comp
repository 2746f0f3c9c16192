#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

// The storage cube maps sampled through their layered view, face by face.
layout(binding = 15) uniform sampler2DArray textures[32];

void main()
{
    results[Invocation()] = packUnorm4x8(texelFetch(textures[slot], ivec3(gl_GlobalInvocationID), 0));
}
