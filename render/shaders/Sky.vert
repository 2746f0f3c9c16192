#version 460
#extension GL_GOOGLE_include_directive : require
// The sky: the world's quad with corners (0, 0) to (1, -1) covers the screen at the far plane; each corner carries
// the point of the view ray through it, so the fragment stage can look the background up by direction. The whole
// engine vertex is read, as every pipeline feeds it: the vertex colour tints the sky, the rest is handed on.

#include "Scene.glsl"

layout(location = 0) in vec4 inposition;
layout(location = 1) in vec4 intexcoords;
layout(location = 2) in vec4 inframe;
layout(location = 3) in uvec4 incolour;
layout(location = 4) in vec4 inweights;
layout(location = 5) in vec4 inextra;

layout(location = 0) out vec4 raypoint; // homogeneous world point on the corner's view ray
layout(location = 1) flat out uint material;
layout(location = 2) out vec4 tint;
layout(location = 3) out vec4 texcoords;
layout(location = 4) out vec4 frame;
layout(location = 5) out vec4 edgeanddisplacement;

void main()
{
    material = InstanceWord(uint(gl_BaseInstance));
    const vec2 corner = vec2(inposition.x * 2.0 - 1.0, -inposition.y * 2.0 - 1.0);
    raypoint = inverse(CameraClipMatrix()) * vec4(corner, 0.5, 1.0);
    tint = vec4(incolour) / 255.0;
    texcoords = intexcoords;
    frame = inframe;
    edgeanddisplacement = vec4(inextra.xyz, inweights.w);
    gl_Position = vec4(corner, 1.0, 1.0);
}
