#version 460
#extension GL_GOOGLE_include_directive : require
// Transparent surfaces in their own colour, premultiplied.
#define UNLIT
#define TRANSPARENT
#include "SurfaceFragment.glsl"
