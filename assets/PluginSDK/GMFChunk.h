#pragma once

#include "assets/PluginSDK/MemReader.h"
#include "assets/PluginSDK/MemWriter.h"

#include <cstdint>

// Internal helpers of the GMF2 reader and writer.
namespace PluginSDK::GMFChunk
{
    // Writes a chunk: room for its size, the body, then the size (bytes from the chunk's first byte to its end)
    // written back in front of it; the writer ends after the chunk.
    template <typename Body>
    void Write(MemWriter& writer, Body&& body)
    {
        const uint64_t start = writer.GetPosition();
        writer.Seek(start + sizeof(uint64_t));
        body();
        const uint64_t end = writer.GetPosition();
        writer.Seek(start);
        writer.Write<uint64_t>(end - start);
        writer.Seek(end);
    }

    // Throws the reader's bounds message when a count or size read from the block cannot fit in it.
    inline void Require(bool fits)
    {
        if (!fits)
            throw "Memory accessed outside of bounds.";
    }

    inline uint64_t BytesLeft(MemReader& reader)
    {
        const uint64_t size = reader.GetSize();
        const uint64_t position = reader.GetPosition();
        return position < size ? size - position : 0;
    }

    // True when `count` records of at least `each` bytes can lie in what is left of the block.
    inline bool CountFits(MemReader& reader, uint64_t count, uint64_t each)
    {
        return count <= BytesLeft(reader) / each;
    }

    // Reads a chunk's size at its start and checks that the chunk lies inside the block and holds at least the
    // fields the reader takes from it, so every chunk moves the reader on by that much. Returns where it ends.
    inline uint64_t ReadChunkEnd(MemReader& reader, uint64_t minimum)
    {
        const uint64_t start = reader.GetPosition();
        const auto size = reader.Read<uint64_t>();
        Require(size >= minimum && start <= reader.GetSize() && size <= reader.GetSize() - start);
        return start + size;
    }
}
