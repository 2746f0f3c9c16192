// The camera's fog, from its record: colour with the fog's strongest share in alpha (words 32 to 35, all zero when
// fog is off), the distances where it starts and is full (36, 37) and the angles above the horizon, in degrees, where
// it starts to thin and is gone (38, 39). Both ramps are linear; an end not past its start is a step at the start.
// A fragment takes the share alpha * distance ramp * (1 - angle ramp) of the fog colour; the sky takes the angle's
// part only. The angle is that of the view ray (straight ahead for an orthographic view) above the world's xz-plane.

// Off for the passes of a camera without fog (whose fog colour's alpha is not above 0): the fog's work folds away.
layout(constant_id = 7) const bool UsesFog = true;

vec4 FogColour() { return NodeVec4(pass.cameraid, 32u); }

float FogRamp(float value, float start, float end)
{
    return end > start ? clamp((value - start) / (end - start), 0.0, 1.0) : step(start, value);
}

float FogByAngle(vec3 ray)
{
    const vec3 direction = pass.projectionmode == 1 ? LoadNodeTransform(pass.cameraid).k : ray;
    const float elevation = degrees(asin(clamp(normalize(direction).y, -1.0, 1.0)));
    return 1.0 - FogRamp(elevation, NodeFloat(pass.cameraid, 38u), NodeFloat(pass.cameraid, 39u));
}

float FogByDistance(float distance)
{
    return FogRamp(distance, NodeFloat(pass.cameraid, 36u), NodeFloat(pass.cameraid, 37u));
}

// The colour seen through the fog at a point of the world.
vec3 FoggedAt(vec3 colour, vec3 position)
{
    if (!UsesFog)
        return colour;
    const vec4 fog = FogColour();
    if (fog.a <= 0.0)
        return colour;
    const vec3 ray = position - CameraPosition();
    return mix(colour, fog.rgb, fog.a * FogByDistance(length(ray)) * FogByAngle(ray));
}
