/*
 * Registers materials with their file, holds their bytes and writes them out as chunks. SetData
 * points `owned` and `data` at one block; the destructor frees `owned` alone, so a pointer put
 * straight into `data` survives it.
 */
#include "assets/PluginSDK/GMFMaterial.h"

#include "assets/PluginSDK/GMFChunk.h"
#include "assets/PluginSDK/GMFFile.h"

#include <cstdlib>
#include <cstring>

namespace PluginSDK
{
    GMFMaterial::GMFMaterial(GMFFile* file)
    {
        file->materials.push_back(this);
        index = static_cast<int32_t>(file->materials.size());
    }

    GMFMaterial::~GMFMaterial()
    {
        std::free(owned);
    }

    void GMFMaterial::SetData(const void* bytes, uint64_t length)
    {
        // Copied before the old block is freed, so `bytes` may lie inside that block and a failed
        // allocation changes nothing.
        void* copy = length ? std::malloc(length) : nullptr;
        if (length && !copy)
            throw "Failed to allocate memory";
        if (length)
            std::memcpy(copy, bytes, length);
        std::free(owned);
        owned = copy;
        data = copy;
        size = length;
    }

    void GMFMaterial::WriteChunk(MemWriter& writer) const
    {
        GMFChunk::Write(writer, [&] {
            writer.WriteWString(name, true);
            writer.Write<uint64_t>(size);
            if (data)
                writer.Write(data, size);
        });
    }
}
