#version 460
#extension GL_GOOGLE_include_directive : require
// Lit alpha-masked surfaces.
#define ALPHA_MASK
#include "SurfaceFragment.glsl"
