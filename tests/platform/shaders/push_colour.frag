#version 450

layout(push_constant) uniform PushBlock
{
    vec4 colour;
} push;

layout(location = 0) out vec4 fragColour;

void main()
{
    fragColour = push.colour;
}
