#version 450
#extension GL_GOOGLE_include_directive : require
// The refraction effect: where refracting surfaces were drawn, the scene behind them is read moved along the
// surfaces' normal on the screen by their refraction strength (a normal lying in the screen with strength s moves
// it by s screen widths and heights) and covered by their own premultiplied colour. Sampler entries: 0 the scene,
// 1 the surfaces' colour with their coverage in alpha, 2 their normal along the screen's right and down (x, y) with
// the strength in blue. Without the surfaces' inputs (slot -1) the scene passes unchanged.
#include "Fullscreen.glsl"

layout(location = 0) in vec2 texcoords;
layout(location = 0) out vec4 colour;

void main()
{
    const int scene = BlockInt(80);
    const int surfaces = BlockInt(84);
    const int normals = BlockInt(88);
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    if (surfaces < 0 || normals < 0)
    {
        colour = FetchClamped(scene, texel, 0);
        return;
    }
    const vec4 surface = FetchClamped(surfaces, texel, 0);
    const vec3 normal = FetchClamped(normals, texel, 0).xyz;
    const vec2 shift = normal.xy * normal.z;
    const vec4 behind = shift == vec2(0.0) ? FetchClamped(scene, texel, 0)
                                           : textureLod(textures2d[scene], texcoords + shift, 0.0);
    colour = vec4(behind.rgb * (1.0 - surface.a) + surface.rgb, behind.a);
}
