#version 450
#extension GL_GOOGLE_include_directive : require
// A post effect's subpass that shows the buffer of its first sampler entry: each texel's red, green and blue mapped
// from -1..1 to 0..1 (a normal's components as colours).
#include "../../../render/shaders/Fullscreen.glsl"

layout(location = 0) out vec4 colour;

void main()
{
    const vec4 texel = FetchClamped(BlockInt(80), ivec2(gl_FragCoord.xy), 0);
    colour = vec4(clamp(texel.rgb * 0.5 + 0.5, 0.0, 1.0), 1.0);
}
