#version 450
// The full-screen quad: four vertices with no data of their own, drawn as the triangles (0, 2, 1) and (3, 2, 0).
// Vertex n takes its corner from its index: 0 bottom left, 1 bottom right, 2 top right, 3 top left.

layout(location = 0) out vec2 texcoords;

void main()
{
    const vec2 corners[4] = vec2[](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
    texcoords = corners[gl_VertexIndex & 3];
    gl_Position = vec4(texcoords * 2.0 - 1.0, 0.0, 1.0);
}
