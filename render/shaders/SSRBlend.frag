#version 450
// Adds the screen-space reflections to the lit scene: the reflection image holds the reflected colour and, in
// alpha, how far the ray's hit can be trusted (0 where it left the screen). The specular mask scales it per pixel.

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D reflection;
layout(set = 0, binding = 2) uniform sampler2D specular;

layout(location = 0) in vec2 texcoords;
layout(location = 0) out vec4 colour;

void main()
{
    const vec4 lit = texture(scene, texcoords);
    const vec4 reflected = texture(reflection, texcoords);
    const vec3 strength = texture(specular, texcoords).rgb * clamp(reflected.a, 0.0, 1.0);
    colour = vec4(lit.rgb + reflected.rgb * strength, lit.a);
}
