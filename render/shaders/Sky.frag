#version 460
#extension GL_GOOGLE_include_directive : require
// The world's background environment map in the direction of the view ray, tinted by the sky material's colour and
// the quad's vertex colour;
// black without a background map. An orthographic view sees the map straight ahead of the camera.

#include "Scene.glsl"

layout(location = 0) in vec4 raypoint;
layout(location = 1) flat in uint material;
layout(location = 2) in vec4 tint;

layout(location = 0) out vec4 result;
#include "ExtraBuffers.glsl"

void main()
{
    const int map = EnvironmentMap(ENVIRONMENT_BACKGROUND);
    const vec3 direction = pass.projectionmode == 1 ? LoadNodeTransform(pass.cameraid).k
                                                    : raypoint.xyz / raypoint.w - CameraPosition();
    const vec4 colour = MaterialVec4(material, 0u) * tint;
    const vec3 background = map >= 0 ? texture(texturescube[nonuniformEXT(map)], direction).rgb : vec3(0.0);
    result = vec4(background * colour.rgb, 1.0);
    // No surface: no normal, nothing rough or metal, at the far plane.
    WriteExtraBuffers(vec3(0.0), vec3(0.0), result, vec3(0.0));
}
