#version 450
#extension GL_GOOGLE_include_directive : require
#define BLUR_DIRECTION vec2(1.0, 0.0)
#include "Blur.glsl"
