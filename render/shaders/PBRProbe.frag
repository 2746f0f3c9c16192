#version 460
#extension GL_GOOGLE_include_directive : require
// Lit surfaces of a probe's capture: every light of its view, the world's image-based lighting.
#define PROBE_CAPTURE
#include "SurfaceFragment.glsl"
