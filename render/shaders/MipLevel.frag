#version 450
#extension GL_GOOGLE_include_directive : require
// One mip level from the level above it: every texel is the mean of the 2 x 2 texels it covers (a side of one
// texel averages the pair it has twice), the box filter of the host's mip chains.
// Block: 40 the level written, 80 the source's 2D slot.
#include "Fullscreen.glsl"

layout(location = 0) out vec4 colour;

void main()
{
    const int source = BlockInt(80);
    const int above = BlockInt(40) - 1;
    const ivec2 base = ivec2(gl_FragCoord.xy) * 2;
    colour = 0.25 * (FetchClamped(source, base, above) + FetchClamped(source, base + ivec2(1, 0), above) +
                     FetchClamped(source, base + ivec2(0, 1), above) + FetchClamped(source, base + ivec2(1, 1), above));
}
