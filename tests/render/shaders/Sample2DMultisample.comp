#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

// z walks the samples of the texel.
layout(binding = 19) uniform sampler2DMS textures[32];

void main()
{
    const uvec3 id = gl_GlobalInvocationID;
    results[Invocation()] = packUnorm4x8(texelFetch(textures[slot], ivec2(id.xy), int(id.z)));
}
