// The vertex stage of surfaces drawn from the shared vertex buffer: the engine's 48-byte vertex, the node and
// material of the instance from its block of instance words, the node's transform and, for skinned meshes
// (SKINNED), up to four bones from the skeleton's row of the animation texture. SHADOW_PASS draws from a light:
// the clip matrix of the face being drawn. TERRAIN draws a terrain patch: the patch mesh's grid positions (0 to 64
// across, at height 0) are lifted by the terrain material's height map at the patch's texels; the fragment stage
// gets the terrain's texel coordinates in texcoords.zw and the terrain's node (the patch's owner) as its node.

#include "Scene.glsl"
#include "Frame.glsl"
#include "SpriteView.glsl"

layout(location = 0) in vec4 inposition;
layout(location = 1) in vec4 intexcoords;
layout(location = 2) in vec4 inframe;      // tangent-frame quaternion
layout(location = 3) in uvec4 incolourorbones;
layout(location = 4) in vec4 inweights;    // three bone weights and the displacement
layout(location = 5) in vec4 inextra;

// The depth pre-pass and the colour pass that tests for equal depth run this stage in different pipelines: their
// positions must come out bit for bit the same.
invariant gl_Position;
#ifndef SHADOW_PASS
// A clipped sprite's region (SpriteView.glsl), so that every pass drawing it, the depth pre-pass too, cuts it alike.
out float gl_ClipDistance[4];
#endif

layout(location = 0) out vec3 worldposition;
layout(location = 1) out vec4 texcoords;
layout(location = 2) out vec3 normal;
layout(location = 3) out vec3 tangent;
layout(location = 4) out vec3 bitangent;
layout(location = 5) out vec4 colour;
layout(location = 6) flat out uint material;
layout(location = 7) flat out uint node;
// Edge normal and displacement weight, for stages that displace or outline.
layout(location = 8) out vec4 edgeanddisplacement;
// The material's values of one draw, passed flat: the fragment stage then reads none of them from the material
// buffer for each pixel. The slots hold the base and emission textures' bindless indices and the material's flags.
layout(location = 9) flat out vec4 materialcolour;
layout(location = 10) flat out vec3 materialemission;
layout(location = 11) flat out vec4 basetransform;
layout(location = 12) flat out vec4 emissiontransform;
layout(location = 13) flat out ivec4 materialslots;
// What lit surfaces add: the normal, metal-roughness and occlusion textures' indices with their transforms, and the
// metalness and roughness factors.
layout(location = 14) flat out ivec4 shadingslots;
layout(location = 15) flat out vec2 shadingfactors;
layout(location = 16) flat out vec4 normaltransform;
layout(location = 17) flat out vec4 metalroughtransform;
layout(location = 18) flat out vec4 occlusiontransform;
// The colour once more, flat: surfaces whose vertex colours are all white read it without interpolation.
layout(location = 19) flat out vec4 flatcolour;
// A clipped node's four clip distances (positive everywhere for the others): the fragment stage cuts by them on a
// device without clip distances.
layout(location = 20) out vec4 clipcut;

#ifdef SKINNED
// One bone's skinning transform: translation and uniform scale in the first texel, rotation in the second.
void AddBone(int skeleton, uint bone, float weight, inout vec3 position, inout mat3 rotation)
{
    if (weight <= 0.0)
        return;
    const int slot = int(pass.animationtexture);
    const vec4 move = texelFetch(textures2d[nonuniformEXT(slot)], ivec2(int(bone) * 2, skeleton), 0);
    const vec4 turn = texelFetch(textures2d[nonuniformEXT(slot)], ivec2(int(bone) * 2 + 1, skeleton), 0);
    const mat3 rows = Rows(normalize(turn));
    position += weight * (rows * (inposition.xyz * move.w) + move.xyz);
    rotation += weight * rows;
}
#endif

#ifdef TERRAIN
// The texel of the whole terrain under a patch vertex, and the normalised height there (the last row and column of
// vertices take the edge texels).
vec2 TerrainTexel(uint patchnode, vec2 grid)
{
    const ivec2 coords = HasOwner(patchnode) ? ivec2(NodeInt(patchnode, 3u), NodeInt(patchnode, 7u)) : ivec2(0);
    return vec2(coords * TerrainPatchSize) + grid;
}

float TerrainHeight(vec2 texel)
{
    const int heights = MaterialTexture(material, SLOT_TERRAIN_HEIGHTS);
    if (heights < 0)
        return 0.0;
    const ivec2 size = textureSize(textures2d[nonuniformEXT(heights)], 0);
    return texelFetch(textures2d[nonuniformEXT(heights)], clamp(ivec2(texel), ivec2(0), size - 1), 0).r;
}
#endif

void PassMaterial()
{
    materialcolour = MaterialVec4(material, 0u);
    materialemission = MaterialVec4(material, 4u).rgb;
    basetransform = MaterialTextureTransform(material, SLOT_BASE);
    emissiontransform = MaterialTextureTransform(material, SLOT_EMISSION);
    materialslots = ivec4(MaterialTexture(material, SLOT_BASE), MaterialTexture(material, SLOT_EMISSION),
                          int(MaterialFlags(material)), 0);
    shadingslots = ivec4(MaterialTexture(material, SLOT_NORMAL), MaterialTexture(material, SLOT_METALROUGHNESS),
                         MaterialTexture(material, SLOT_OCCLUSION), 0);
    shadingfactors = vec2(MaterialFloat(material, 20u), MaterialFloat(material, 21u));
    normaltransform = MaterialTextureTransform(material, SLOT_NORMAL);
    metalroughtransform = MaterialTextureTransform(material, SLOT_METALROUGHNESS);
    occlusiontransform = MaterialTextureTransform(material, SLOT_OCCLUSION);
}

#ifdef SHADOW_PASS
// Point lights and probes keep one matrix per cube face, the other lights one.
mat4 ClipMatrix()
{
    const int kind = NodeInt(pass.cameraid, 181u);
    const uint word = (kind == 0 || kind == 4) ? 80u + 16u * uint(clamp(pass.face, 0, 5)) : 80u;
    return NodeMatrix(pass.cameraid, word);
}
#else
// A probe's capture draws each cube face with its own matrix.
mat4 ClipMatrix()
{
    if (ProbeCapture)
        return NodeMatrix(pass.cameraid, 80u + 16u * uint(clamp(pass.face, 0, 5)));
    return CameraClipMatrix();
}
#endif

void main()
{
    const uint block = uint(gl_BaseInstance);
    material = InstanceWord(block);
    node = InstanceWord(block + 16u + uint(gl_InstanceIndex - gl_BaseInstance));
    const uint drawn = node;
    PassMaterial();

    const float framelength = length(inframe);
    const mat3 frame = Rows(framelength > 0.0 ? inframe / framelength : vec4(0.0, 0.0, 0.0, 1.0));
    vec3 position = inposition.xyz;
    mat3 rotation = mat3(1.0);
    colour = vec4(1.0);
#ifdef SKINNED
    const int skeleton = NodeInt(node, 9u);
    // Before the first animation texture reaches the GPU (slot ~0) skinned meshes keep their bind pose.
    if (skeleton >= 0 && pass.animationtexture != 0xFFFFFFFFu)
    {
        const float last = max(1.0 - inweights.x - inweights.y - inweights.z, 0.0);
        position = vec3(0.0);
        rotation = mat3(0.0);
        AddBone(skeleton, incolourorbones.x, inweights.x, position, rotation);
        AddBone(skeleton, incolourorbones.y, inweights.y, position, rotation);
        AddBone(skeleton, incolourorbones.z, inweights.z, position, rotation);
        AddBone(skeleton, incolourorbones.w, last, position, rotation);
    }
#else
    colour = vec4(incolourorbones) / 255.0;
#endif
    // A node drawn for an owner carries its own two integers where the colour would be.
    if (!HasOwner(node))
        colour *= NodeColour(node);
    flatcolour = colour;

    NodeTransform transform = LoadNodeTransform(node);
    const int viewmode = SpriteViewMode(node);
    if (viewmode != SPRITEVIEW_DEFAULT)
        transform = TurnSprite(transform, viewmode, LoadNodeTransform(pass.cameraid));
    texcoords = intexcoords;
#ifdef TERRAIN
    const vec2 texel = TerrainTexel(node, inposition.xz);
    position.y = TerrainHeight(texel);
    texcoords.zw = texel;
    if (HasOwner(node))
        node = uint(NodeInt(node, 9u));
#endif
    worldposition = TransformPoint(transform, position);
    normal = TransformDirection(transform, rotation * frame[2]);
    tangent = TransformDirection(transform, rotation * frame[0]);
    bitangent = TransformDirection(transform, rotation * frame[1]);
    edgeanddisplacement = vec4(TransformDirection(transform, inextra.xyz), inweights.w);
    gl_Position = ClipMatrix() * vec4(worldposition, 1.0);
#ifdef SHADOW_PASS
    clipcut = vec4(1.0);
#else
    const vec4 cut = ClipRegionDistances(drawn, gl_Position);
    clipcut = cut;
    gl_ClipDistance[0] = cut.x;
    gl_ClipDistance[1] = cut.y;
    gl_ClipDistance[2] = cut.z;
    gl_ClipDistance[3] = cut.w;
    // A view flagged for world geometry (a camera's node flag) draws nothing else: the vertex goes outside the view.
    const bool worldview = !ProbeCapture &&
                           (NodeFlags(pass.cameraid) & NODE_WORLD_GEOMETRY) != 0u;
    if (worldview && (NodeFlags(node) & NODE_WORLD_GEOMETRY) == 0u)
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
#endif
}
