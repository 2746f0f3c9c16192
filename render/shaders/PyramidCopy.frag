#version 450
#extension GL_GOOGLE_include_directive : require
// A level of a depth pyramid copied texel for texel (red the farthest, green the nearest depth).
// Block: 80 the input's 2D slot, 116 the level read.
#include "Fullscreen.glsl"

layout(location = 0) out vec4 range;

void main()
{
    range = vec4(texelFetch(textures2d[BlockInt(80)], ivec2(gl_FragCoord.xy), BlockInt(116)).rg, 0.0, 0.0);
}
