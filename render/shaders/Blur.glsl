// A separable 9-tap Gaussian blur (sigma 2 texels) of the source image along BLUR_DIRECTION, in texels.
// Linear sampling between texel pairs gives the nine taps with five fetches.

layout(set = 0, binding = 0) uniform sampler2D source;

layout(location = 0) in vec2 texcoords;
layout(location = 0) out vec4 colour;

void main()
{
    const float weights[3] = float[](0.2270270270, 0.3162162162, 0.0702702703);
    const float offsets[3] = float[](0.0, 1.3846153846, 3.2307692308);
    const vec2 step = BLUR_DIRECTION / vec2(textureSize(source, 0));
    vec4 sum = texture(source, texcoords) * weights[0];
    for (int n = 1; n < 3; ++n)
    {
        sum += texture(source, texcoords + step * offsets[n]) * weights[n];
        sum += texture(source, texcoords - step * offsets[n]) * weights[n];
    }
    colour = sum;
}
