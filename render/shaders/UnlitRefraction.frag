#version 460
#extension GL_GOOGLE_include_directive : require
// Refracting surfaces in their own colour for the refraction pass: premultiplied colour and the normal the scene
// behind moves by.
#define UNLIT
#define TRANSPARENT
#define REFRACTION
#include "SurfaceFragment.glsl"
