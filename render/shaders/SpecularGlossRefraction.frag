#version 460
#extension GL_GOOGLE_include_directive : require
// Lit refracting surfaces of the specular-glossiness kind for the refraction pass.
#define SPECULAR_GLOSS
#define TRANSPARENT
#define REFRACTION
#include "SurfaceFragment.glsl"
