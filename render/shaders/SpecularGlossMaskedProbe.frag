#version 460
#extension GL_GOOGLE_include_directive : require
// Lit alpha-masked surfaces of the specular-glossiness kind in a probe's capture.
#define SPECULAR_GLOSS
#define ALPHA_MASK
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
