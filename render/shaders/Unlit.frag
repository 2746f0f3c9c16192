#version 460
#extension GL_GOOGLE_include_directive : require
// Surfaces in their own colour, without lighting.
#define UNLIT
#include "SurfaceFragment.glsl"
