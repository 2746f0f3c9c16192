#version 460
#extension GL_GOOGLE_include_directive : require
// Static surfaces of a probe's capture: each cube face with its own matrix.
#define PROBE_CAPTURE
#include "SurfaceVertex.glsl"
