#version 450
#extension GL_GOOGLE_include_directive : require
// The refraction effect: where transparent surfaces were drawn, the scene behind them is read displaced along the
// surfaces' screen-space normal and covered by their own colour. Sampler entries: 0 the scene, 1 the transparent
// surfaces' colour with their coverage in alpha, 2 their normal (x, y in -1..1) with the refraction strength in
// blue. Without the transparency inputs (slot -1) the scene passes unchanged.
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
    const vec2 shift = normal.xy * normal.z * 0.05 * surface.a;
    const vec4 behind = textureLod(textures2d[scene], texcoords + shift, 0.0);
    colour = vec4(behind.rgb * (1.0 - surface.a) + surface.rgb, behind.a);
}
