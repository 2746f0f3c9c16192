// Spot, box and point lights and the probes from the view's light grid, and the shadow maps of every light kind.
// Included by the surface fragment stage after DirectLight.
//
// A light's node record holds, past its camera part: the world-to-clip matrix of each shadow face from word 80 (six
// for a point light, one for spot and box lights; a directional light keeps the ids of its cascade lights in words
// 80 to 83 instead), range near and far in 176 and 177, the cone in 178 and 179 (a spot light's cosines of the outer
// and inner angles, a box light's width and height), the kind in 181, the falloff in 183 and the bindless slot of
// its shadow map in 184 (-1 for none); a probe's filtered specular and diffuse cube maps in 184 and 188 (-1 until
// filtered) and its fade distances from 336.

layout(set = 0, binding = 8) uniform sampler2DShadow shadowmaps2d[];
layout(set = 0, binding = 12) uniform sampler2DArrayShadow shadowmapscube[];

// Render flag: the view draws without shadows.
const uint RENDER_NO_SHADOWS = 0x100u;
const int LIGHT_PROBE = 0;
const int LIGHT_SPOT = 1;
const int LIGHT_BOX = 3;
const int LIGHT_POINT = 4;
const int LIGHT_DIRECTIONAL = 5;
// The culling camera's cluster grid: cells across, up and in depth; depth fractions warped by this power.
const uvec3 LightGridCells = uvec3(16u, 8u, 24u);
const float LightGridWarp = 0.55;
const uint LightGridNone = 0xFFFFFFFFu;
const uint MostLightsPerCell = 64u;

// Words of a light's record past its camera part (13 blocks of 16).
const uint LightRecordWords = 208u;

// Whether the node's record holds this many words (without overflow for any id).
bool RecordHolds(uint node, uint words)
{
    const uint total = uint(noderecords.length());
    return total >= words && node <= (total - words) / 16u;
}

// Whether a node's record is long enough to be a light's and names this kind (a node drawn without the light
// words, or an id that is not a light's, has no shadow).
bool IsLightOfKind(int id, int kind)
{
    return id >= 0 && RecordHolds(uint(id), LightRecordWords) && NodeInt(uint(id), 181u) == kind;
}

int LightKind(uint light) { return NodeInt(light, 181u); }
vec2 LightRange(uint light) { return vec2(NodeFloat(light, 176u), NodeFloat(light, 177u)); }
vec2 LightCone(uint light) { return vec2(NodeFloat(light, 178u), NodeFloat(light, 179u)); }
int LightShadowMap(uint light) { return NodeInt(light, 184u); }
mat4 LightFaceMatrix(uint light, uint face) { return NodeMatrix(light, 80u + 16u * face); }

// The world length of a texel of the face's map at a position, with the clip position there.
float FaceTexel(uint light, uint face, bool layered, vec3 position, out vec4 p)
{
    const int slot = LightShadowMap(light);
    const mat4 clip = LightFaceMatrix(light, face);
    p = clip * vec4(position, 1.0);
    const float size = layered ? float(textureSize(shadowmapscube[nonuniformEXT(slot)], 0).x)
                               : float(textureSize(shadowmaps2d[nonuniformEXT(slot)], 0).x);
    // The clip extent of one texel times w over the matrix's x scale.
    const float scale = length(vec3(clip[0][0], clip[1][0], clip[2][0]));
    return 2.0 * max(p.w, 0.0) / (size * max(scale, 1e-6));
}

// The shadow of one face at a world position already moved off its surface: 1 lit, 0 in shadow; `inside` tells
// whether the face's view holds the position at all (a cube face chosen for the position always does).
float FaceShadow(uint light, uint face, bool layered, vec3 position, out bool inside)
{
    inside = false;
    const int slot = LightShadowMap(light);
    const vec4 p = LightFaceMatrix(light, face) * vec4(position, 1.0);
    if (slot < 0 || p.w <= 0.0)
        return 1.0;
    vec3 ndc = p.xyz / p.w;
    if (layered)
        ndc.xy = clamp(ndc.xy, -1.0, 1.0);
    if (any(greaterThan(abs(ndc.xy), vec2(1.0))) || ndc.z < 0.0 || ndc.z > 1.0)
        return 1.0;
    inside = true;
    const vec2 uv = ndc.xy * 0.5 + 0.5;
    // Zero gradients: neighbouring pixels may lie on other faces or cascades, whose far-off coordinates would make
    // an (anisotropic) footprint span the map.
    if (layered)
        return textureGrad(shadowmapscube[nonuniformEXT(slot)], vec4(uv, float(face), ndc.z), vec2(0.0), vec2(0.0));
    return textureGrad(shadowmaps2d[nonuniformEXT(slot)], vec3(uv, ndc.z), vec2(0.0), vec2(0.0));
}

// The position moved off the surface along its normal by about one and a half texels of the face's map, so a
// surface does not shadow itself.
vec3 OffSurface(uint light, uint face, bool layered, vec3 position, vec3 n)
{
    vec4 p;
    return position + n * FaceTexel(light, face, layered, position, p) * 1.5;
}

// The cube face a position lies deepest in: its view depth (clip w) is the largest of the six.
uint CubeFace(uint light, vec3 position)
{
    uint face = 0u;
    float deepest = -1e30;
    for (uint candidate = 0u; candidate < 6u; ++candidate)
    {
        const float depth = (LightFaceMatrix(light, candidate) * vec4(position, 1.0)).w;
        if (depth > deepest)
        {
            deepest = depth;
            face = candidate;
        }
    }
    return face;
}

float LightShadow(uint light, int kind, vec3 position, vec3 n)
{
    if ((pass.renderflags & RENDER_NO_SHADOWS) != 0u || LightShadowMap(light) < 0)
        return 1.0;
    bool inside;
    if (kind != LIGHT_POINT)
        return FaceShadow(light, 0u, false, OffSurface(light, 0u, false, position, n), inside);
    // The face is chosen for the moved position, which may lie across a seam from the surface point.
    const vec3 moved = OffSurface(light, CubeFace(light, position), true, position, n);
    return FaceShadow(light, CubeFace(light, moved), true, moved, inside);
}

// A directional light's shadow from the first of its cascades whose map holds the position (the cascades overlap,
// so the step from one to the next leaves no gap); lit where none holds it. A probe's capture uses the cascades of
// the camera it is made for, as they stand when it is drawn.
float DirectionalShadow(uint light, vec3 position, vec3 n)
{
    if ((pass.renderflags & RENDER_NO_SHADOWS) != 0u || !IsLightOfKind(int(light), LIGHT_DIRECTIONAL))
        return 1.0;
    for (uint cascade = 0u; cascade < 4u; ++cascade)
    {
        const int id = NodeInt(light, 80u + cascade);
        if (!IsLightOfKind(id, LIGHT_BOX) || LightShadowMap(uint(id)) < 0)
            continue;
        bool inside;
        const float shadow = FaceShadow(uint(id), 0u, false, OffSurface(uint(id), 0u, false, position, n), inside);
        if (inside)
            return shadow;
    }
    return 1.0;
}

// How much of a light reaches the position (before shadows), and the direction towards the light.
float LightReach(uint light, int kind, vec3 position, out vec3 l)
{
    const NodeTransform transform = LoadNodeTransform(light);
    const vec3 forward = normalize(transform.k);
    const vec2 range = LightRange(light);
    if (kind == LIGHT_BOX)
    {
        // Parallel rays along the box's depth, inside its area and range.
        l = -forward;
        const vec3 local = position - transform.t;
        const vec2 area = LightCone(light) * 0.5;
        const vec2 across = vec2(dot(local, normalize(transform.i)), dot(local, normalize(transform.j)));
        const float depth = dot(local, forward);
        return all(lessThanEqual(abs(across), area)) && depth >= range.x && depth <= range.y ? 1.0 : 0.0;
    }
    const vec3 towards = transform.t - position;
    const float distance = length(towards);
    l = towards / max(distance, 1e-6);
    if (distance >= range.y)
        return 0.0;
    // Linear falloff (1) to the far range, else the inverse square, windowed to reach zero there.
    float reach = 1.0 - distance / range.y;
    if (NodeInt(light, 183u) != 1)
    {
        const float window = reach * (2.0 - reach);
        reach = window * window / max(distance * distance, 1e-4);
    }
    if (kind == LIGHT_SPOT)
    {
        const vec2 cone = LightCone(light);
        reach *= smoothstep(cone.x, max(cone.y, cone.x + 1e-4), dot(-l, forward));
    }
    return reach;
}

// Where the light grid's list for the cell that holds this fragment starts (its count, then the node ids), 0 for
// none. A probe's capture reads the first cell, which holds every light of its view.
uint LightGridRun(vec3 position)
{
    if ((!ProbeCapture && (pass.renderflags & RENDER_NO_LIGHTS) != 0u) || pass.lightgridoffset < 0 ||
        pass.width == 0u || pass.height == 0u)
        return 0u;
    const uint base = uint(pass.lightgridoffset);
    uint cell = 0u;
    if (!ProbeCapture)
    {
        const NodeTransform camera = LoadNodeTransform(pass.cameraid);
        const float far = NodeFloat(pass.cameraid, 25u);
        const float depth = dot(position - camera.t, normalize(camera.k));
        if (!(far > 0.0) || depth <= 0.0)
            return 0u;
        // The grid's rows count upwards from the target's lower edge, as the culling thread projects them.
        const vec2 place = vec2(gl_FragCoord.x, float(pass.height) - gl_FragCoord.y);
        const uvec2 column = min(uvec2(vec2(LightGridCells.xy) * place / vec2(pass.width, pass.height)),
                                 LightGridCells.xy - 1u);
        const uint slice = min(uint(float(LightGridCells.z) * pow(min(depth / far, 1.0), LightGridWarp)),
                               LightGridCells.z - 1u);
        cell = column.x + column.y * LightGridCells.x + slice * LightGridCells.x * LightGridCells.y;
    }
    if (1u + cell >= lightgrid[base])
        return 0u;
    const uint run = lightgrid[base + 1u + cell];
    return run == LightGridNone || run == 0u ? 0u : base + run;
}

// The light grid's list for the cell that holds this fragment: where its node ids start and how many of them to
// read; false without one.
bool LightGridCell(vec3 position, out uint ids, out uint count)
{
    const uint run = LightGridRun(position);
    ids = run + 1u;
    count = run == 0u ? 0u : min(lightgrid[run], MostLightsPerCell);
    return count > 0u;
}

// The node id of a cell's entry, when its record is long enough to be a light's.
bool GridLight(uint ids, uint entry, out uint light)
{
    light = lightgrid[ids + entry];
    return RecordHolds(light, LightRecordWords);
}

// A probe's record holds the fade distances of its box's faces: +X, +Y, +Z in words 336 to 338, -X, -Y, -Z in 340
// to 342.
const uint ProbeRecordWords = 352u;
const uint MostProbesBlended = 4u;

// The probes that light a position, with their weights (their maps are the filtered diffuse and specular cubes).
struct ProbeBlend
{
    uint count;
    ivec2 maps[MostProbesBlended]; // diffuse, specular
    float weights[MostProbesBlended];
};

// How much a probe's maps light a position in its box (its node's unit box): 1 deep inside, falling to 0 at a face
// over that face's fade distance (a smoothstep of the distance from the face over the fade distance; the face
// nearest to fading decides). A face without a fade distance is a hard edge. 0 outside the box.
float ProbeWeight(uint probe, vec3 position)
{
    const NodeTransform box = LoadNodeTransform(probe);
    const vec3 d = position - box.t;
    const vec3 extent = vec3(length(box.i), length(box.j), length(box.k));
    const vec3 local = vec3(dot(d, box.i), dot(d, box.j), dot(d, box.k)) / max(extent * extent, vec3(1e-12));
    if (any(greaterThan(abs(local), vec3(0.5))))
        return 0.0;
    const vec3 topositive = (0.5 - local) * extent, tonegative = (local + 0.5) * extent;
    const vec3 positivefade = vec3(NodeFloat(probe, 336u), NodeFloat(probe, 337u), NodeFloat(probe, 338u));
    const vec3 negativefade = vec3(NodeFloat(probe, 340u), NodeFloat(probe, 341u), NodeFloat(probe, 342u));
    float nearest = 1.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (positivefade[axis] > 0.0)
            nearest = min(nearest, topositive[axis] / positivefade[axis]);
        if (negativefade[axis] > 0.0)
            nearest = min(nearest, tonegative[axis] / negativefade[axis]);
    }
    return smoothstep(0.0, 1.0, nearest);
}

// The probes of the fragment's cell whose boxes hold the position and whose maps are filtered, up to
// MostProbesBlended of them in the cell's order. Captures never read probes.
ProbeBlend ProbesAt(vec3 position)
{
    ProbeBlend blend;
    blend.count = 0u;
    uint ids, count;
    if (ProbeCapture || !LightGridCell(position, ids, count))
        return blend;
    for (uint entry = 0u; entry < count && blend.count < MostProbesBlended; ++entry)
    {
        uint probe;
        if (!GridLight(ids, entry, probe) || LightKind(probe) != LIGHT_PROBE || !RecordHolds(probe, ProbeRecordWords))
            continue;
        const ivec2 maps = ivec2(NodeInt(probe, 188u), NodeInt(probe, 184u));
        if (any(lessThan(maps, ivec2(0))))
            continue;
        const float weight = ProbeWeight(probe, position);
        if (weight <= 0.0)
            continue;
        blend.maps[blend.count] = maps;
        blend.weights[blend.count] = weight;
        ++blend.count;
    }
    return blend;
}

// The spot, box and point lights of the light grid's cell that holds this fragment.
vec3 GridLights(vec3 position, vec3 geometric, vec3 n, vec3 v, vec3 albedo, vec3 f0, float metalness,
                float roughness)
{
    vec3 sum = vec3(0.0);
    uint ids, count;
    if (!LightGridCell(position, ids, count))
        return sum;
    for (uint entry = 0u; entry < count; ++entry)
    {
        uint light;
        if (!GridLight(ids, entry, light))
            continue;
        const int kind = LightKind(light);
        if (kind != LIGHT_SPOT && kind != LIGHT_BOX && kind != LIGHT_POINT)
            continue;
        vec3 l;
        const float reach = LightReach(light, kind, position, l);
        if (reach <= 0.0 || dot(n, l) <= 0.0)
            continue;
        const float shadow = LightShadow(light, kind, position, geometric);
        if (shadow <= 0.0)
            continue;
        sum += DirectLight(n, v, l, NodeColour(light).rgb * reach * shadow, albedo, f0, metalness, roughness);
    }
    return sum;
}
