#version 450
#extension GL_GOOGLE_include_directive : require
// The refraction effect: where refracting surfaces were drawn, the scene behind them is read moved on the screen by
// the surfaces' shift (in screen widths and heights) and covered by their own premultiplied colour. A rough surface
// reads the scene's blurred chain: level roughness x min(levels - 1, 4), so a fully rough one shows the scene blurred
// over some 16 texels. Sampler entries: 0 the scene (with its blurred chain in its lower levels while the camera
// refracts), 1 the surfaces' colour with their coverage in alpha, 2 their shift (x, y) and roughness (z). Without
// the surfaces' inputs (slot -1) the scene passes unchanged.
#include "Fullscreen.glsl"

layout(location = 0) in vec2 texcoords;
layout(location = 0) out vec4 colour;

const float BlurLevels = 4.0;

void main()
{
    const int scene = BlockInt(80);
    const int surfaces = BlockInt(84);
    const int shifts = BlockInt(88);
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    if (surfaces < 0 || shifts < 0)
    {
        colour = FetchClamped(scene, texel, 0);
        return;
    }
    const vec4 surface = FetchClamped(surfaces, texel, 0);
    const vec3 refracted = FetchClamped(shifts, texel, 0).xyz;
    const vec2 shift = refracted.xy;
    const float level = refracted.z * min(float(textureQueryLevels(textures2d[scene]) - 1), BlurLevels);
    const vec4 behind = shift == vec2(0.0) && level == 0.0 ? FetchClamped(scene, texel, 0)
                                                           : textureLod(textures2d[scene], texcoords + shift, level);
    colour = vec4(behind.rgb * (1.0 - surface.a) + surface.rgb, behind.a);
}
