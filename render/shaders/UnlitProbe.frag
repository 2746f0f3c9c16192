#version 460
#extension GL_GOOGLE_include_directive : require
// Surfaces in their own colour in a probe's capture.
#define UNLIT
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
