#version 460
#extension GL_GOOGLE_include_directive : require
// The world's background environment map in the direction of the view ray, tinted by the sky material's colour and
// the quad's vertex colour; black without a background map; seen through the camera's fog by the ray's angle. An
// orthographic view sees the map straight ahead of the camera.

#include "Scene.glsl"
#include "Fog.glsl"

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
    const vec4 sky = vec4(background * colour.rgb, 1.0);
    // The sky is as far as fog reaches: only the angle thins it.
    const vec4 fog = FogColour();
    result = UsesFog && fog.a > 0.0 ? vec4(mix(sky.rgb, fog.rgb, fog.a * FogByAngle(direction)), 1.0) : sky;
    // No surface: no normal, nothing rough or metal, at the far plane.
    WriteExtraBuffers(vec3(0.0), vec3(0.0), sky, vec3(0.0));
}
