#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

// How many of the references step, 2 step, ... thresholds x step (in 1/65535) pass the depth test at the texel.
layout(constant_id = 1) const int thresholds = 1;
layout(constant_id = 2) const int step = 1;
layout(binding = 8) uniform sampler2DShadow textures[32];

void main()
{
    const vec2 size = vec2(textureSize(textures[slot], 0));
    const vec2 uv = (vec2(gl_GlobalInvocationID.xy) + 0.5) / size;
    uint passed = 0;
    for (int threshold = 1; threshold <= thresholds; ++threshold)
    {
        const float reference = float(threshold * step) / 65535.0;
        passed += uint(textureGrad(textures[slot], vec3(uv, reference), vec2(0.0), vec2(0.0)));
    }
    results[Invocation()] = passed;
}
