#version 450

layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Values { float values[]; };

void main()
{
    values[gl_GlobalInvocationID.x] *= 2.0;
}
