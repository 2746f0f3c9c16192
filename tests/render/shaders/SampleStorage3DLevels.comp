#version 450
#extension GL_GOOGLE_include_directive : require
#include "Probe.glsl"

// How many levels the view of a storage volume texture in binding 14 shows.
layout(binding = 14) uniform sampler3D textures[32];

void main()
{
    results[Invocation()] = uint(textureQueryLevels(textures[slot]));
}
