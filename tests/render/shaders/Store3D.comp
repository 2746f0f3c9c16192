#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"
#include "StorePattern.glsl"

layout(constant_id = 1) const int level = 0;
layout(binding = 17, rgba8) uniform writeonly image3D images[32];

void main()
{
    const uint value = Pattern(gl_GlobalInvocationID, level);
    imageStore(images[slot + level], ivec3(gl_GlobalInvocationID), unpackUnorm4x8(value));
    results[Invocation()] = value;
}
