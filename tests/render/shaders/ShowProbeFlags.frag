#version 460
#extension GL_GOOGLE_include_directive : require
// A surface drawn in a probe's capture that shows what its push block says: red is bit 0x001 of the render flags,
// green bit 0x040, blue always 0.25 (which no colour-pass stage of the test's family writes).
#include "../../../render/shaders/Scene.glsl"
layout(location = 0) out vec4 colour;
void main()
{
    colour = vec4(float(pass.renderflags & 1u), float((pass.renderflags >> 6) & 1u), 0.25, 1.0);
}
