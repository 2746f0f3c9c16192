#version 450

// The colour ViewColour.frag gives view 0, for passes without views.
layout(location = 0) out vec4 colour;

void main()
{
    colour = vec4(1.0, 1.0 / 8.0, 0.0, 1.0);
}
