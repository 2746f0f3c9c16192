#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"
#include "StorePattern.glsl"

// A storage cube is reached as six layers.
layout(constant_id = 1) const int level = 0;
layout(binding = 18, rgba8) uniform writeonly image2DArray images[32];

void main()
{
    const uint value = Pattern(gl_GlobalInvocationID, level);
    imageStore(images[slot + level], ivec3(gl_GlobalInvocationID), unpackUnorm4x8(value));
    results[Invocation()] = value;
}
