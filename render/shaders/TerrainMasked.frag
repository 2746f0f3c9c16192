#version 460
#extension GL_GOOGLE_include_directive : require
// Lit terrain with holes where its visibility map is clear.
#define TERRAIN
#define ALPHA_MASK
#include "SurfaceFragment.glsl"
