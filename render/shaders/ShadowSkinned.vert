#version 460
#extension GL_GOOGLE_include_directive : require
// Skinned surfaces drawn into a shadow map.
#define SHADOW_PASS
#define SKINNED
#include "SurfaceVertex.glsl"
