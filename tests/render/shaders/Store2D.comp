#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"
#include "StorePattern.glsl"

// Level `level` of a storage texture is the element `level` places after its slot.
layout(constant_id = 1) const int level = 0;
layout(binding = 16, rgba8) uniform writeonly image2D images[32];

void main()
{
    const uint value = Pattern(gl_GlobalInvocationID, level);
    imageStore(images[slot + level], ivec2(gl_GlobalInvocationID.xy), unpackUnorm4x8(value));
    results[Invocation()] = value;
}
