#version 460
#extension GL_GOOGLE_include_directive : require
// Lit terrain with holes in a probe's capture.
#define TERRAIN
#define ALPHA_MASK
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
