#version 460
#extension GL_GOOGLE_include_directive : require
// Lit refracting surfaces for the refraction pass: premultiplied colour and the normal the scene behind moves by.
#define TRANSPARENT
#define REFRACTION
#include "SurfaceFragment.glsl"
