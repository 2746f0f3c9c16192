#version 450
// One triangle that covers the target: vertices 0, 1 and 2 with no data of their own. Texture coordinates run
// from (0, 0) at the top-left corner of the target to (1, 1) at the bottom right.

layout(location = 0) out vec2 texcoords;

void main()
{
    texcoords = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(texcoords * 2.0 - 1.0, 0.0, 1.0);
}
