#pragma once

// What the loader tests share: the image asset fixture (a temporary project folder as the current folder, a
// recording render thread, the twins' calls and the printed lines), little-endian file builders and a way to run
// a loader on bytes.
#include "tests/image/ImageAssetFixture.h"

#include "assets/Loader.h"
#include "core/FileQueries.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "io/BufferStream.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    using Bytes = std::vector<uint8_t>;

    // Appends little-endian values and raw bytes.
    class FileBuilder
    {
    public:
        FileBuilder& U32(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(value >> (8 * i)));
            return *this;
        }
        FileBuilder& I32(int32_t value) { return U32(uint32_t(value)); }
        FileBuilder& U16(uint16_t value)
        {
            bytes.push_back(uint8_t(value));
            bytes.push_back(uint8_t(value >> 8));
            return *this;
        }
        FileBuilder& F32(float value)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            return U32(bits);
        }
        FileBuilder& Text(const std::string& text)
        {
            bytes.insert(bytes.end(), text.begin(), text.end());
            return *this;
        }
        FileBuilder& Raw(const Bytes& more)
        {
            bytes.insert(bytes.end(), more.begin(), more.end());
            return *this;
        }
        FileBuilder& Fill(size_t count, uint8_t value = 0)
        {
            bytes.insert(bytes.end(), count, value);
            return *this;
        }
        std::string String() const { return std::string(bytes.begin(), bytes.end()); }

        Bytes bytes;
    };

    // A stream over a copy of the bytes, carrying `path` (which decides the extension-based loaders).
    inline std::shared_ptr<Stream> StreamOf(const Bytes& bytes, const std::string& path = "")
    {
        auto buffer = CreateBuffer(bytes.size());
        if (!bytes.empty())
            std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        return CreateBufferStream(buffer, WString(path));
    }

    inline Bytes BytesOf(Buffer& buffer)
    {
        const auto* data = reinterpret_cast<const uint8_t*>(buffer.Data());
        return Bytes(data, data + buffer.GetSize());
    }

    // Deterministic, varied bytes.
    inline Bytes Pattern(size_t count, uint32_t seed = 1)
    {
        Bytes bytes(count);
        uint32_t state = seed * 2654435761u + 1;
        for (uint8_t& byte : bytes)
        {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        return bytes;
    }

    inline std::shared_ptr<Pixmap> PixmapOf(int width, int height, TextureFormat format, const Bytes& bytes)
    {
        auto buffer = CreateBuffer(bytes.size());
        std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        return CreatePixmap(width, height, format, buffer);
    }
}
