#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace PluginSDK
{
    // The 44-byte header of a GTF2 texture record, little-endian as stored.
    struct GMFTextureHeader
    {
        char magic[4] = {'G', 'T', 'F', '2'};
        int32_t version = 202;
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 1;
        int32_t format = 0;  // a TextureFormat (VkFormat numbering)
        int32_t mipmaps = 1; // mipmap levels
        int32_t faces = 1;   // faces or layers per level
        int32_t type = 1;    // 2 two-dimensional, 3 three-dimensional, 4 cube; other values read as 2
        int32_t filter = 1;
        int32_t flags = 0;

        bool HasMagic() const { return std::memcmp(magic, "GTF2", 4) == 0; }
    };
    static_assert(sizeof(GMFTextureHeader) == 44);

    // One level (or one face of a level) of a texture record: its byte size and the address of its bytes in the
    // memory of the process that built the record.
    struct GMFMipmap
    {
        int32_t reserved[3] = {0, 0, 0};
        int32_t size = 0;
        uint64_t data = 0;
    };
    static_assert(sizeof(GMFMipmap) == 24);

    // A texture record: the header, then mipmaps × faces entries, level by level with the faces of a level together.
    struct GMFTexture
    {
        GMFTextureHeader header;
        std::vector<GMFMipmap> mipmaps;
    };

    constexpr int32_t GTF2Version = 202;
}
