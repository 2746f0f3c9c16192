#version 460
#extension GL_GOOGLE_include_directive : require
// Lit alpha-masked surfaces of the specular-glossiness kind.
#define SPECULAR_GLOSS
#define ALPHA_MASK
#include "SurfaceFragment.glsl"
