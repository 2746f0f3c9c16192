#version 460
#extension GL_GOOGLE_include_directive : require
// Lit alpha-masked surfaces of a probe's capture.
#define ALPHA_MASK
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
