#version 460
#extension GL_GOOGLE_include_directive : require
// Lit opaque surfaces.
#include "SurfaceFragment.glsl"
