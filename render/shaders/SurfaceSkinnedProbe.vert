#version 460
#extension GL_GOOGLE_include_directive : require
// Skinned surfaces of a probe's capture.
#define SKINNED
#define PROBE_CAPTURE
#include "SurfaceVertex.glsl"
