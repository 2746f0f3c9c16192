#version 460
#extension GL_GOOGLE_include_directive : require
// A blended surface drawn in the refraction pass that shows the pass's words at bytes 84, 88 and 92 as the
// values of its two outputs: the first holds them in red, green and blue, the second the same.
#include "../../../render/shaders/Scene.glsl"
layout(location = 0) out vec4 colour;
layout(location = 1) out vec4 refracted;
void main()
{
    const vec4 words = vec4(float(pass.refractiondepth), float(pass.refractionextra[0]),
                            float(pass.refractionextra[1]), 1.0);
    colour = words;
    refracted = words;
}
