#version 460
#extension GL_GOOGLE_include_directive : require
// Depth and shadow passes of alpha-masked surfaces: only the mask's discards.
#define DEPTH_ONLY
#define ALPHA_MASK
#include "SurfaceFragment.glsl"
