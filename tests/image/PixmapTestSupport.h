#pragma once

// Building pixmaps from literal bytes and reading their bytes back, for the pixmap tests.
#include "core/CoreState.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Vornek::PixmapTest
{
    using Bytes = std::vector<uint8_t>;

    inline std::shared_ptr<Pixmap> Make(int width, int height, TextureFormat format, const Bytes& bytes)
    {
        auto buffer = CreateBuffer(bytes.size());
        if (!bytes.empty())
            std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        return CreatePixmap(width, height, format, buffer);
    }

    inline Bytes BytesOf(const Pixmap& pixmap)
    {
        if (!pixmap.pixels)
            return {};
        const auto* data = reinterpret_cast<const uint8_t*>(pixmap.pixels->Data());
        return Bytes(data, data + pixmap.pixels->GetSize());
    }

    template <class T>
    Bytes BytesOfValues(std::initializer_list<T> values)
    {
        Bytes bytes(values.size() * sizeof(T));
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    }

    // Every test starts with a fresh core state, so error events of one test never reach another.
    class Fixture : public ::testing::Test
    {
    protected:
        void SetUp() override { Core::ReplaceCoreState(nullptr); }
    };
}
