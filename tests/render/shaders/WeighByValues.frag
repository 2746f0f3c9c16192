#version 450
#extension GL_GOOGLE_include_directive : require
// A post effect's subpass reading its own values from the instance buffer, where the record of the block's id
// (offset 64) starts them: its first sampler entry weighted by values 0 to 2, plus the texel of the texture whose
// slot value 4 holds, weighted by value 5. Without values it passes the entry through.
#include "../../../render/shaders/Fullscreen.glsl"

layout(set = 0, binding = 1, std430) readonly buffer NodeRecords { uint noderecords[]; };

layout(location = 0) out vec4 colour;

float Value(int n) { return uintBitsToFloat(noderecords[BlockInt(64) * 16 + n]); }

void main()
{
    const vec4 texel = FetchClamped(BlockInt(80), ivec2(gl_FragCoord.xy), 0);
    if (BlockInt(64) < 0)
    {
        colour = texel;
        return;
    }
    vec3 weighed = texel.rgb * vec3(Value(0), Value(1), Value(2));
    const int slot = floatBitsToInt(Value(4));
    if (slot >= 0)
        weighed += FetchClamped(slot, ivec2(0), 0).rgb * Value(5);
    colour = vec4(weighed, texel.a);
}
