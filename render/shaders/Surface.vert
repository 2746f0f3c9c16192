#version 460
#extension GL_GOOGLE_include_directive : require
// Static surfaces of the colour and depth passes.
#include "SurfaceVertex.glsl"
