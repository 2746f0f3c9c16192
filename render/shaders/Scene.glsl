// What every scene shader reads: the global descriptor set (shared buffers and bindless texture arrays), the
// 128-byte push block of a camera pass and accessors for the GPU records the render thread writes.
//
// Buffer 0: the visibility list's 16-bit instance words. Each drawn block starts with 16 header words (word 0 the
// material index) followed by the node ids of its instances; a draw's first instance is the block's first word.
// Buffer 1: 64-byte node records by id (ids 0 and 1 hold the world block). Buffer 2: 544-byte material records.
// Buffer 3: the light-cluster grid of the visibility list.

#extension GL_EXT_nonuniform_qualifier : require

layout(set = 0, binding = 0, std430) readonly buffer InstanceWords { uint instancewords[]; };
layout(set = 0, binding = 1, std430) readonly buffer NodeRecords { uint noderecords[]; };
layout(set = 0, binding = 2, std430) readonly buffer MaterialRecords { uint materialrecords[]; };
layout(set = 0, binding = 3, std430) readonly buffer LightGrid { uint lightgrid[]; };
layout(set = 0, binding = 6) uniform sampler2D textures2d[];
layout(set = 0, binding = 7) uniform samplerCube texturescube[];
layout(set = 0, binding = 10) uniform usampler2D texturesuint[];

layout(push_constant, std430) uniform CameraPass
{
    uint cameraid;
    uint animationtexture;      // bindless 2D slot of the skeleton animation texture written this frame
    uint indexoffset;
    uint previousanimationtexture;
    uint renderflags;
    uint unused0[3];
    uint width;
    uint height;
    int face;
    int projectionmode;         // 1 orthographic, 2 perspective
    uint viewwidth;             // the camera's viewport in the target's pixels; 0 without one
    uint viewheight;
    uint unused1[4];
    uint environmentmode;
    uint unused2;
    int lightgridoffset;        // where this view's run starts in the light grid
    int refractiondepth;        // the refraction pass: the slot of the output target's depth; else 0
    int refractionextra[2];     // the refraction pass: -1 both; else 0
    uint unused4[5];
    uint depthtexture;
    uint depthhistory;
    uint pyramid;
} pass;

// Render flag: the view draws without its light grid (lights are not culled for it).
const uint RENDER_NO_LIGHTS = 0x1u;
// A probe's capture (PROBE_CAPTURE: the family's pass-3 shaders): one cube face a draw, every light of the view in
// the grid's first cell, the world's image-based lighting only. Its push block's render flags carry 0x001 (it is a
// light's view), which these shaders do not take for "no lights".
#ifdef PROBE_CAPTURE
const bool ProbeCapture = true;
#else
const bool ProbeCapture = false;
#endif

uint InstanceWord(uint index)
{
    return (instancewords[index >> 1] >> ((index & 1u) * 16u)) & 0xFFFFu;
}

float NodeFloat(uint id, uint word) { return uintBitsToFloat(noderecords[id * 16u + word]); }
int NodeInt(uint id, uint word) { return int(noderecords[id * 16u + word]); }
vec3 NodeVec3(uint id, uint word)
{
    return vec3(NodeFloat(id, word), NodeFloat(id, word + 1u), NodeFloat(id, word + 2u));
}
vec4 NodeVec4(uint id, uint word) { return vec4(NodeVec3(id, word), NodeFloat(id, word + 3u)); }

// A matrix stored as four rows (row-vector convention): M * v here is the row vector v times the stored matrix.
mat4 NodeMatrix(uint id, uint word)
{
    return mat4(NodeVec4(id, word), NodeVec4(id, word + 4u), NodeVec4(id, word + 8u), NodeVec4(id, word + 12u));
}

// The node's transform rows i, j, k and translation t; row k is rebuilt from i x j and its stored scale.
struct NodeTransform
{
    vec3 i, j, k, t;
};

NodeTransform LoadNodeTransform(uint id)
{
    NodeTransform node;
    node.i = NodeVec3(id, 0u);
    node.j = NodeVec3(id, 4u);
    node.k = cross(node.i, node.j) * NodeFloat(id, 8u);
    node.t = NodeVec3(id, 12u);
    return node;
}

vec3 TransformPoint(NodeTransform node, vec3 p) { return p.x * node.i + p.y * node.j + p.z * node.k + node.t; }
vec3 TransformDirection(NodeTransform node, vec3 d) { return d.x * node.i + d.y * node.j + d.z * node.k; }

// The flag byte of a node's record (bits 24-31 of word 15).
uint NodeFlags(uint id) { return noderecords[id * 16u + 15u] >> 24; }
const uint NODE_OWNED = 0x08u;
// Words 9 and 11 hold a clip region: left and top, right and bottom, as signed 16-bit pixels of the view.
const uint NODE_CLIPPED = 0x20u;
// World geometry (brushes, terrain); a view whose own record carries the flag draws only such nodes.
const uint NODE_WORLD_GEOMETRY = 0x40u;
// A sprite: word 9 (or, when clipped, the low byte of word 15) holds its view mode.
const uint NODE_SPRITE = 0x80u;

// A node drawn for another (a terrain patch for its terrain): flag 0x08 of word 15, the owner's id in word 9 and two
// integers of its own (the patch coordinates) in words 3 and 7.
bool HasOwner(uint id) { return (NodeFlags(id) & NODE_OWNED) != 0u; }

// The node colour travels as four half floats in words 3 (red, green) and 7 (blue, alpha).
vec4 NodeColour(uint id)
{
    return vec4(unpackHalf2x16(noderecords[id * 16u + 3u]), unpackHalf2x16(noderecords[id * 16u + 7u]));
}

// The world block: words 0 to 23 of the node records.
vec3 AmbientLight() { return vec3(NodeFloat(0u, 4u), NodeFloat(0u, 5u), NodeFloat(0u, 6u)); }
int EnvironmentMap(int index) { return NodeInt(0u, 8u + uint(index)); }
// The diffuse and specular maps the world lights with: the world's own (words 9 and 10), or, where one is empty (-1),
// the one the engine filtered from the background (words 2 and 3, -1 when none).
ivec2 WorldLightingMaps()
{
    const ivec2 own = ivec2(NodeInt(0u, 9u), NodeInt(0u, 10u));
    const ivec2 filtered = ivec2(NodeInt(0u, 2u), NodeInt(0u, 3u));
    return ivec2(own.x >= 0 ? own.x : filtered.x, own.y >= 0 ? own.y : filtered.y);
}
float IblIntensity() { return NodeFloat(0u, 15u); }
const int ENVIRONMENT_BACKGROUND = 0;
const int ENVIRONMENT_DIFFUSE = 1;
const int ENVIRONMENT_SPECULAR = 2;
const int ENVIRONMENT_BRDF = 3;

// The camera of the pass: its world-to-clip matrix and its position.
mat4 CameraClipMatrix() { return NodeMatrix(pass.cameraid, 80u); }
vec3 CameraPosition() { return NodeVec3(pass.cameraid, 12u); }

float MaterialFloat(uint material, uint word) { return uintBitsToFloat(materialrecords[material * 136u + word]); }
vec4 MaterialVec4(uint material, uint word)
{
    return vec4(MaterialFloat(material, word), MaterialFloat(material, word + 1u), MaterialFloat(material, word + 2u),
                MaterialFloat(material, word + 3u));
}
uint MaterialFlags(uint material) { return materialrecords[material * 136u + 7u]; }
// Bindless 2D index of a texture slot, or -1.
int MaterialTexture(uint material, uint slot) { return int(materialrecords[material * 136u + 32u + slot]); }
// Scale x, y and offset x, y of a slot's texture coordinates (slots 0 to 15).
vec4 MaterialTextureTransform(uint material, uint slot) { return MaterialVec4(material, 64u + slot * 4u); }

const uint SLOT_BASE = 0u;
const uint SLOT_NORMAL = 1u;
const uint SLOT_METALROUGHNESS = 2u;
const uint SLOT_EMISSION = 4u;
const uint SLOT_OCCLUSION = 5u;
// The terrain material's maps.
const uint SLOT_TERRAIN_NORMALS = 1u;
const uint SLOT_TERRAIN_VISIBILITY = 2u;
const uint SLOT_TERRAIN_HEIGHTS = 3u;
const uint SLOT_TERRAIN_LAYERS = 6u;
const uint SLOT_TERRAIN_WEIGHTS = 7u;
const int TerrainPatchSize = 64;
const uint MATERIAL_TRANSPARENT = 2u;
const uint MATERIAL_TWO_CHANNEL_NORMALS = 4u;
