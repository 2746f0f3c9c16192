#pragma once

// Building pixmaps from literal bytes and reading their bytes back, for the pixmap tests.
#include "../support/FreshCoreState.h"

#include "core/CoreState.h"
#include "core/Events.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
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

    struct PrintedLines : Object
    {
        std::vector<std::string> lines;
    };

    inline bool KeepLine(const Event& event, std::shared_ptr<Object> lines)
    {
        static_cast<PrintedLines&>(*lines).lines.push_back(event.text.ToUtf8String());
        return false; // kept off the terminal
    }

    // Every test has a core state of its own, so events of one test never reach another; printed lines are
    // collected.
    class Fixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            printed = std::make_shared<PrintedLines>();
            ListenEvent(EVENT_PRINT, nullptr, KeepLine, printed);
        }

        const std::vector<std::string>& Printed() const { return printed->lines; }

        Testing::FreshCoreState corestate;
        std::shared_ptr<PrintedLines> printed;
    };
}
