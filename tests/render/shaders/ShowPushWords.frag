#version 460
#extension GL_GOOGLE_include_directive : require
// A surface that shows its camera pass's push block, one bit a column band of four pixels: band k is red when bit k
// of the render flags is set, green when bit k of the word below is set; blue is always full. Word: bit 0 byte 72
// is 1, bit 1 byte 116 (depth slot) is non-zero, bit 2 byte 120 (history slot), bit 3 byte 124 (pyramid slot), bit 4
// the three slots differ from each other.
#include "../../../render/shaders/Scene.glsl"

layout(location = 0) out vec4 colour;
layout(location = 1) out vec4 extra1;
layout(location = 2) out vec4 extra2;
layout(location = 3) out vec4 extra3;
layout(location = 4) out vec4 extra4;

void main()
{
    const uint band = uint(gl_FragCoord.x) / 4u;
    uint word = pass.environmentmode == 1u ? 1u : 0u;
    word |= pass.depthtexture != 0u ? 2u : 0u;
    word |= pass.depthhistory != 0u ? 4u : 0u;
    word |= pass.pyramid != 0u ? 8u : 0u;
    const bool distinct = pass.depthtexture != pass.depthhistory && pass.depthhistory != pass.pyramid &&
                          pass.depthtexture != pass.pyramid;
    word |= distinct ? 16u : 0u;
    colour = vec4(float((pass.renderflags >> band) & 1u), float((word >> band) & 1u), 1.0, 1.0);
    extra1 = vec4(0.0);
    extra2 = vec4(0.0);
    extra3 = vec4(0.0);
    extra4 = vec4(0.0);
}
