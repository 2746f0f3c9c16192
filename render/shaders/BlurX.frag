#version 450
#extension GL_GOOGLE_include_directive : require
// The refraction blur chain's first pass: the down-sample of the level above, blurred along rows (Blur.glsl).
#define BLUR_HORIZONTAL
#include "Blur.glsl"
