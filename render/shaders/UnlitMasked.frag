#version 460
#extension GL_GOOGLE_include_directive : require
// Alpha-masked surfaces in their own colour.
#define UNLIT
#define ALPHA_MASK
#include "SurfaceFragment.glsl"
