#version 460
#extension GL_GOOGLE_include_directive : require
// Lit terrain: its layers blended by weight.
#define TERRAIN
#include "SurfaceFragment.glsl"
