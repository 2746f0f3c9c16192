#pragma once

#include <cstdint>
#include <string>

namespace PluginSDK
{
    class GMFFile;
    class MemWriter;

    // A material of a GMF2 block: a name and opaque bytes (a material file). Data that the material copied in
    // (SetData, or a block read by GMFFile::Load) belongs to it and is freed with it; a pointer assigned to `data`
    // directly stays the caller's.
    class GMFMaterial
    {
    public:
        // Appends itself to the file's materials; its index is then the new count (1-based).
        explicit GMFMaterial(GMFFile* file);
        GMFMaterial(const GMFMaterial&) = delete;
        GMFMaterial& operator=(const GMFMaterial&) = delete;
        ~GMFMaterial();

        // Copies the bytes into a block of the material's own.
        void SetData(const void* bytes, uint64_t length);
        // Writes the material chunk: its size, the name with a zero unit, the data size and the data.
        void WriteChunk(MemWriter& writer) const;

        std::u16string name;
        const void* data = nullptr;
        uint64_t size = 0;
        int32_t index = -1;

    private:
        friend class GMFFile;
        void* owned = nullptr;
    };
}
