#version 450
#extension GL_GOOGLE_include_directive : require
// The grade effect: contrast 1.25 about middle grey, then saturation 0.6 towards the Rec. 709 luma, then a warm
// tint, clamped to 0..1; alpha passes through. Sampler entry 0 is the image graded.
#include "Fullscreen.glsl"

layout(location = 0) out vec4 colour;

void main()
{
    const vec4 source = FetchClamped(BlockInt(80), ivec2(gl_FragCoord.xy), 0);
    vec3 graded = (source.rgb - 0.5) * 1.25 + 0.5;
    const float luma = dot(graded, vec3(0.2126, 0.7152, 0.0722));
    graded = mix(vec3(luma), graded, 0.6) * vec3(1.05, 1.0, 0.9);
    colour = vec4(clamp(graded, 0.0, 1.0), source.a);
}
