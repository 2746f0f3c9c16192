#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_ARB_shader_texture_image_samples : require
// The multisampled form of ShowBuffer.frag: its first sampler entry is a multisampled texture, whose samples at the
// pixel are averaged before the red, green and blue are mapped from -1..1 to 0..1. Slot -1 shows black.
#include "../../../render/shaders/Fullscreen.glsl"

layout(set = 0, binding = 19) uniform sampler2DMS textures2dms[32];

layout(location = 0) out vec4 colour;

void main()
{
    const int slot = BlockInt(80);
    if (slot < 0)
    {
        colour = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    const ivec2 last = textureSize(textures2dms[slot]) - 1;
    const ivec2 texel = clamp(ivec2(gl_FragCoord.xy), ivec2(0), last);
    const int count = textureSamples(textures2dms[slot]);
    vec4 sum = vec4(0.0);
    for (int n = 0; n < count; ++n)
        sum += texelFetch(textures2dms[slot], texel, n);
    const vec4 average = sum / float(count);
    colour = vec4(clamp(average.rgb * 0.5 + 0.5, 0.0, 1.0), 1.0);
}
