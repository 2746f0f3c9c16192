// What the full-screen passes read: the bindless 2D and cube arrays of the global set and the 128-byte push block,
// read as 32-bit words by byte offset (each pass kind lays its own values out in it).

#extension GL_EXT_nonuniform_qualifier : require

layout(set = 0, binding = 6) uniform sampler2D textures2d[];
layout(set = 0, binding = 7) uniform samplerCube texturescube[];

layout(push_constant, std430) uniform FullscreenBlock
{
    int words[32];
} block;

int BlockInt(int offset) { return block.words[offset / 4]; }
float BlockFloat(int offset) { return intBitsToFloat(block.words[offset / 4]); }

// The texel of level `level` of a 2D texture, its coordinates clamped to the level's edges.
vec4 FetchClamped(int slot, ivec2 texel, int level)
{
    const ivec2 last = textureSize(textures2d[slot], level) - 1;
    return texelFetch(textures2d[slot], clamp(texel, ivec2(0), last), level);
}
