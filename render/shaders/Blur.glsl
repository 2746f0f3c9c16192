// One half of a level of a refracting camera's blurred scene chain: level L of the chain is the 3 x 3 box blur (edges
// clamped) of the box down-sample of level L - 1, where each texel of the down-sample is the mean of the texels of
// the level above it covers (2 x 2; the last texel of a row or column also takes the third texel an odd side leaves
// over, and a side of one keeps its one texel). The horizontal half (BLUR_HORIZONTAL) down-samples level L - 1 of its
// source and blurs along rows; the vertical half blurs level L of its source along columns.
// Block: 40 the level written, 80 the source's 2D slot.
#include "Fullscreen.glsl"

layout(location = 0) out vec4 colour;

#ifdef BLUR_HORIZONTAL
// The mean of the texels of level `above` that texel `texel` of the level below covers.
vec4 DownSampled(int source, ivec2 texel, int above)
{
    const ivec2 size = textureSize(textures2d[source], above);
    const ivec2 last = max(size / 2, ivec2(1)) - 1;
    const ivec2 extent = mix(ivec2(2), size - 2 * texel, equal(texel, last));
    vec4 sum = vec4(0.0);
    for (int y = 0; y < extent.y; ++y)
        for (int x = 0; x < extent.x; ++x)
            sum += texelFetch(textures2d[source], texel * 2 + ivec2(x, y), above);
    return sum / float(extent.x * extent.y);
}
#endif

void main()
{
    const int source = BlockInt(80);
    const int level = BlockInt(40);
    const ivec2 texel = ivec2(gl_FragCoord.xy);
#ifdef BLUR_HORIZONTAL
    const int lastx = max(textureSize(textures2d[source], level - 1).x / 2, 1) - 1;
    vec4 sum = vec4(0.0);
    for (int dx = -1; dx <= 1; ++dx)
        sum += DownSampled(source, ivec2(clamp(texel.x + dx, 0, lastx), texel.y), level - 1);
#else
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy)
        sum += FetchClamped(source, texel + ivec2(0, dy), level);
#endif
    colour = sum / 3.0;
}
