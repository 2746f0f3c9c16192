#version 450
#extension GL_GOOGLE_include_directive : require
// The refraction blur chain's second pass: the first pass's level blurred along columns (Blur.glsl).
#include "Blur.glsl"
