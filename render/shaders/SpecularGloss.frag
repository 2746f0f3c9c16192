#version 460
#extension GL_GOOGLE_include_directive : require
// Lit opaque surfaces of the specular-glossiness kind.
#define SPECULAR_GLOSS
#include "SurfaceFragment.glsl"
