#version 460
#extension GL_GOOGLE_include_directive : require
// Alpha-masked surfaces in their own colour in a probe's capture.
#define UNLIT
#define ALPHA_MASK
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
