/*
 * Writes at a cursor into one contiguous block. All text and typed writes end in the raw Write,
 * which calls Resize when the data would pass `size` or no block exists. A fixed writer accepts
 * writes within its size and throws from Resize beyond it.
 */
#include "assets/PluginSDK/MemWriter.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace PluginSDK
{
    MemWriter::MemWriter() = default;

    MemWriter::MemWriter(void* data, uint64_t size)
        : data(static_cast<unsigned char*>(data)), size(size), capacity(size), resizable(false)
    {
    }

    MemWriter::~MemWriter()
    {
        if (resizable)
        {
            std::free(data);
            data = nullptr;
        }
    }

    void MemWriter::Detach()
    {
        data = nullptr;
    }

    uint64_t MemWriter::GetSize()
    {
        return size;
    }

    void MemWriter::Seek(uint64_t target)
    {
        position = target;
    }

    uint64_t MemWriter::GetPosition()
    {
        return position;
    }

    void* MemWriter::GetData()
    {
        return data;
    }

    void MemWriter::WriteString(const std::string& text, bool terminate)
    {
        Write(text.data(), text.size());
        if (terminate)
            Write<uint8_t>(0);
    }

    void MemWriter::WriteWString(const std::u16string& text, bool terminate)
    {
        Write(text.data(), text.size() * sizeof(char16_t));
        if (terminate)
            Write<uint16_t>(0);
    }

    void MemWriter::Write(const void* source, uint64_t length)
    {
        if (length == 0)
            return;
        // Checked before the addition, since a wrapped `end` would look small and skip the growth.
        if (length > std::numeric_limits<uint64_t>::max() - position)
            throw "Failed to allocate memory";
        const uint64_t end = position + length;
        // Without a block, `size` can still be large after Detach. Detached at size 100, then
        // Seek(0) and a 10-byte write: `end` is 10, yet Resize(100) runs, so the size is kept.
        if (end > size || !data)
            Resize(end > size ? end : size);
        std::memcpy(data + position, source, length);
        position = end;
    }

    void MemWriter::Resize(uint64_t newsize)
    {
        if (!resizable)
            throw "This writer cannot be resized";
        if (newsize == 0)
        {
            std::free(data);
            data = nullptr;
            size = capacity = 0;
            return;
        }
        if (newsize < capacity && data)
        {
            size = newsize;
            return;
        }
        const double grown = static_cast<double>(newsize) * 1.3;
        // The limit is 2^64; converting a double that large to uint64_t would be undefined.
        if (grown >= 18446744073709551616.0)
            throw "Failed to allocate memory";
        const uint64_t newcapacity = static_cast<uint64_t>(grown);
        // realloc leaves the old block intact on failure, so the members change only after the
        // null test. For a size of 1000 it asks for 1300 bytes, and with null `data` it acts as
        // malloc.
        void* block = std::realloc(data, newcapacity);
        if (!block)
            throw "Failed to allocate memory";
        data = static_cast<unsigned char*>(block);
        capacity = newcapacity;
        size = newsize;
    }
}
