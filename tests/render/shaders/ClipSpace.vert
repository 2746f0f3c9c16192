#version 450

// The engine's vertex, its position taken as clip-space coordinates (the fourth float is w). Every attribute is
// read, as the pipelines' vertex input declares all six; the push block's first word (0) keeps them out of the
// position without letting the compiler drop them.
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 texcoords;
layout(location = 2) in vec4 frame;
layout(location = 3) in uvec4 colororbones;
layout(location = 4) in vec4 weights;
layout(location = 5) in vec4 edgenormal;
layout(push_constant) uniform Push { float zero; } push;

void main()
{
    const vec4 others = texcoords + frame + weights + edgenormal + vec4(colororbones);
    gl_Position = position + others * push.zero;
}
