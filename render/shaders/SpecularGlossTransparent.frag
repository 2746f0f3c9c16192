#version 460
#extension GL_GOOGLE_include_directive : require
// Lit transparent surfaces of the specular-glossiness kind, premultiplied for the blended pass.
#define SPECULAR_GLOSS
#define TRANSPARENT
#include "SurfaceFragment.glsl"
