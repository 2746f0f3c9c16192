// One direction of the blur effect: a 9-tap Gaussian (sigma 2 texels) of sampler entry 0 along BLUR_DIRECTION,
// texel by texel with the edges clamped, at the target's own size.
#include "Fullscreen.glsl"

layout(location = 0) out vec4 colour;

void main()
{
    const float weights[5] = float[](0.2041637, 0.1801738, 0.1238315, 0.0662822, 0.0276306);
    const int source = BlockInt(80);
    const ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 sum = FetchClamped(source, texel, 0) * weights[0];
    for (int n = 1; n < 5; ++n)
    {
        sum += FetchClamped(source, texel + BLUR_DIRECTION * n, 0) * weights[n];
        sum += FetchClamped(source, texel - BLUR_DIRECTION * n, 0) * weights[n];
    }
    colour = sum;
}
