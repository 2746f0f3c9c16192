#version 460
#extension GL_GOOGLE_include_directive : require
// Skinned surfaces of the colour and depth passes.
#define SKINNED
#include "SurfaceVertex.glsl"
