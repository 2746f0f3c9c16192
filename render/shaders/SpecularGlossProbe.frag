#version 460
#extension GL_GOOGLE_include_directive : require
// Lit surfaces of the specular-glossiness kind in a probe's capture.
#define SPECULAR_GLOSS
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
