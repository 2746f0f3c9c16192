#version 460
#extension GL_GOOGLE_include_directive : require
// Terrain patches drawn into a shadow map.
#define TERRAIN
#define SHADOW_PASS
#include "SurfaceVertex.glsl"
