#version 450
#extension GL_EXT_multiview : require

// White in red and alpha, the view's number in green: view v writes (v + 1) / 8.
layout(location = 0) out vec4 colour;

void main()
{
    colour = vec4(1.0, float(gl_ViewIndex + 1) / 8.0, 0.0, 1.0);
}
