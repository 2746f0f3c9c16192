#version 460
#extension GL_GOOGLE_include_directive : require
// Lit terrain in a probe's capture.
#define TERRAIN
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
