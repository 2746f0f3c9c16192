#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

// As the 2D shadow probe, over the six faces of a cube shadow map (seen as six layers).
layout(constant_id = 1) const int thresholds = 1;
layout(constant_id = 2) const int step = 1;
layout(binding = 12) uniform sampler2DArrayShadow textures[32];

void main()
{
    const vec2 size = vec2(textureSize(textures[slot], 0).xy);
    const vec2 uv = (vec2(gl_GlobalInvocationID.xy) + 0.5) / size;
    const float layer = float(gl_GlobalInvocationID.z);
    uint passed = 0;
    for (int threshold = 1; threshold <= thresholds; ++threshold)
    {
        const float reference = float(threshold * step) / 65535.0;
        passed += uint(textureGrad(textures[slot], vec4(uv, layer, reference), vec2(0.0), vec2(0.0)));
    }
    results[Invocation()] = passed;
}
