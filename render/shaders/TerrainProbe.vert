#version 460
#extension GL_GOOGLE_include_directive : require
// Terrain patches of a probe's capture.
#define TERRAIN
#define PROBE_CAPTURE
#include "SurfaceVertex.glsl"
