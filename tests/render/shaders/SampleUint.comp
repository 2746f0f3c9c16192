#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

layout(binding = 10) uniform usampler2D textures[32];

void main()
{
    results[Invocation()] = texelFetch(textures[slot], ivec2(gl_GlobalInvocationID.xy), 0).x;
}
