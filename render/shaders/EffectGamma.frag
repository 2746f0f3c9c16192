#version 450
#extension GL_GOOGLE_include_directive : require
// The camera's gamma, the last stage of its chain: each channel of sampler entry 0 raised to 1 / the gamma in word 27
// of the camera's record (block word 0 names the camera); alpha passes through.
#include "Fullscreen.glsl"

layout(set = 0, binding = 1, std430) readonly buffer NodeRecords { uint noderecords[]; };

layout(location = 0) out vec4 colour;

void main()
{
    const vec4 source = FetchClamped(BlockInt(80), ivec2(gl_FragCoord.xy), 0);
    const float gamma = uintBitsToFloat(noderecords[uint(BlockInt(0)) * 16u + 27u]);
    colour = vec4(pow(max(source.rgb, vec3(0.0)), vec3(1.0 / gamma)), source.a);
}
