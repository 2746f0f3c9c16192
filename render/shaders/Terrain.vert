#version 460
#extension GL_GOOGLE_include_directive : require
// Terrain patches of the colour and depth passes.
#define TERRAIN
#include "SurfaceVertex.glsl"
