#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

layout(binding = 9) uniform isampler2D textures[32];

void main()
{
    results[Invocation()] = uint(texelFetch(textures[slot], ivec2(gl_GlobalInvocationID.xy), 0).x);
}
