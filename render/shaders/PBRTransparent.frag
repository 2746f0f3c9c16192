#version 460
#extension GL_GOOGLE_include_directive : require
// Lit transparent surfaces, premultiplied for the blended pass.
#define TRANSPARENT
#include "SurfaceFragment.glsl"
