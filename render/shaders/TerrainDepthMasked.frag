#version 460
#extension GL_GOOGLE_include_directive : require
// Depth and shadow passes of terrain with holes.
#define TERRAIN
#define DEPTH_ONLY
#define ALPHA_MASK
#include "SurfaceFragment.glsl"
