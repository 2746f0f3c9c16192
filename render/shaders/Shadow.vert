#version 460
#extension GL_GOOGLE_include_directive : require
// Static surfaces drawn into a shadow map.
#define SHADOW_PASS
#include "SurfaceVertex.glsl"
