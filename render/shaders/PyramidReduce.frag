#version 450
#extension GL_GOOGLE_include_directive : require
// A level of a depth pyramid: red the farthest and green the nearest depth of what the texel covers. Footprint 1
// reads one depth texel (its red channel) at the same coordinates; footprint 4 reduces the 2 x 2 texels above it,
// and the last texel of a row or column also takes the third texel an odd side leaves over, so every texel of the
// level above has a texel below it.
// Block: 80 the input's 2D slot, 112 the footprint, 116 the level read.
#include "Fullscreen.glsl"

layout(location = 0) out vec4 range;

void main()
{
    const int source = BlockInt(80);
    const int footprint = BlockInt(112);
    const int above = BlockInt(116);
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    if (footprint == 1)
    {
        const float depth = texelFetch(textures2d[source], texel, above).r;
        range = vec4(depth, depth, 0.0, 0.0);
        return;
    }
    const ivec2 size = textureSize(textures2d[source], above);
    const ivec2 last = max(size / 2, ivec2(1)) - 1;
    // 2 a side; 3 for the last texel below an odd side, 1 below a side of one.
    const ivec2 extent = ivec2(2) + ivec2(equal(texel, last)) * (size - 2 * (last + 1));
    const vec2 first = texelFetch(textures2d[source], texel * 2, above).rg;
    float farthest = first.r, nearest = first.g;
    for (int y = 0; y < extent.y; ++y)
        for (int x = 0; x < extent.x; ++x)
        {
            const vec2 covered = texelFetch(textures2d[source], texel * 2 + ivec2(x, y), above).rg;
            farthest = max(farthest, covered.r);
            nearest = min(nearest, covered.g);
        }
    range = vec4(farthest, nearest, 0.0, 0.0);
}
