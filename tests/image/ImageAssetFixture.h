#pragma once

// What the texture, material, shader, font and icon tests share: each test runs in a temporary project folder (the
// current folder), its render commands are kept by a recording rendering thread manager and run on demand, the
// render twins' calls are recorded, and printed lines are collected.

#include "../support/FreshCoreState.h"
#include "../support/LuaHarness.h"
#include "../support/RecordingRenderThread.h"
#include "../support/TempFolder.h"
#include "../support/TwinRecorder.h"

#include "core/EventId.h"
#include "core/Events.h"
#include "core/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Vornek::Testing
{
    // Every line printed since the last Listen, in order.
    class PrintedLines
    {
    public:
        // Starts a new list, collected by a listener of the current core state.
        static void Listen()
        {
            Clear();
            ListenEvent(
                EVENT_PRINT, nullptr,
                [](const Event& event, std::shared_ptr<Object> extra) {
                    auto& self = static_cast<Recorder&>(*extra);
                    std::lock_guard guard(self.mutex);
                    self.lines.push_back(event.text.ToUtf8String());
                    return true;
                },
                Get());
        }
        static std::vector<std::string> Lines()
        {
            std::lock_guard guard(Get()->mutex);
            return Get()->lines;
        }
        static void Clear()
        {
            std::lock_guard guard(Get()->mutex);
            Get()->lines.clear();
        }
        static bool Contains(const std::string& line)
        {
            const auto lines = Lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        }
        static bool AnyStartsWith(const std::string& start)
        {
            for (const std::string& line : Lines())
                if (line.rfind(start, 0) == 0)
                    return true;
            return false;
        }

    private:
        struct Recorder : Object
        {
            std::mutex mutex;
            std::vector<std::string> lines;
        };

        static const std::shared_ptr<Recorder>& Get()
        {
            static const auto recorder = std::make_shared<Recorder>();
            return recorder;
        }
    };

    class ImageAssetTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            previousfolder = CurrentDir();
            ASSERT_TRUE(ChangeDir(WString(project.Path())));
            PrintedLines::Listen();
        }

        void TearDown() override
        {
            renderthread.Run();
            ChangeDir(previousfolder);
        }

        // Runs the commands posted so far and returns the twin calls they made, in order.
        std::vector<std::string> Run()
        {
            twins.Clear();
            renderthread.Run();
            return twins.Lines();
        }

        // A file in the project folder, by its absolute path.
        std::string Write(const std::string& relative, const std::string& content)
        {
            return project.Write(relative, content);
        }

        // The current folder as the engine sees it, with its "/".
        std::string ProjectPrefix() const { return CurrentDir().ToUtf8String() + "/"; }

        FreshCoreState corestate; // first: the listeners of one test go with it
        TempFolder project;
        RecordingRenderThread renderthread;
        TwinRecorder twins;

    private:
        WString previousfolder;
    };

    // The lines of the calls among `lines` that begin with the operation.
    inline std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& operation)
    {
        std::vector<std::string> kept;
        for (const std::string& line : lines)
            if (line.rfind(operation, 0) == 0)
                kept.push_back(line);
        return kept;
    }

    // The lines among `lines` that do not begin with the operation.
    inline std::vector<std::string> Without(const std::vector<std::string>& lines, const std::string& operation)
    {
        std::vector<std::string> kept;
        for (const std::string& line : lines)
            if (line.rfind(operation, 0) != 0)
                kept.push_back(line);
        return kept;
    }

    // A PNG file of RGBA pixels with stored (uncompressed) deflate blocks.
    inline std::string PngOf(int width, int height, const std::vector<uint8_t>& rgba)
    {
        auto crc32 = [](const std::string& bytes) {
            uint32_t crc = 0xFFFFFFFFu;
            for (unsigned char byte : bytes)
            {
                crc ^= byte;
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
            return crc ^ 0xFFFFFFFFu;
        };
        auto be32 = [](uint32_t value) {
            return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        };
        auto chunk = [&](const std::string& type, const std::string& data) {
            return be32(uint32_t(data.size())) + type + data + be32(crc32(type + data));
        };
        std::string raw;
        for (int y = 0; y < height; ++y)
        {
            raw += '\0';
            raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * size_t(width) * 4, size_t(width) * 4);
        }
        std::string deflate = "\x78\x01";
        for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
        {
            const size_t length = std::min<size_t>(65535, raw.size() - at);
            const bool last = at + length >= raw.size();
            deflate += char(last ? 1 : 0);
            deflate += char(length & 0xFF);
            deflate += char(length >> 8);
            deflate += char(~length & 0xFF);
            deflate += char((~length >> 8) & 0xFF);
            deflate.append(raw, at, length);
            if (last)
                break;
        }
        uint32_t a = 1, b = 0;
        for (unsigned char byte : raw)
            a = (a + byte) % 65521, b = (b + a) % 65521;
        deflate += be32((b << 16) | a);
        const std::string header = be32(uint32_t(width)) + be32(uint32_t(height)) + std::string("\x08\x06\x00\x00\x00", 5);
        return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflate) +
               chunk("IEND", "");
    }
}

#include <fstream>
#include <iterator>

namespace Vornek::Testing
{
    // A module the build compiled from tests/image/shaders ("Plain.vert.spv", "Plain.frag.spv", "Plain.comp.spv").
    inline std::string CompiledModule(const std::string& name)
    {
        std::ifstream file(std::string(VORNEK_IMAGE_SHADER_DIR) + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
}

#include "assets/GameEngine.h"
#include "assets/Loader.h"
#include "image/Texture.h"
#include "io/Buffer.h"
#include "core/Stream.h"

#include <cstring>

namespace Vornek::Testing
{
    // A texture format of our own for the built-in loader route: "RAW1", width, height (int32), RGBA bytes.
    class RawTextureLoader : public Core::Loader
    {
    public:
        bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> object, LoadFlags) override
        {
            char magic[4] = {};
            if (stream->Read(magic, 4) != 4 || std::memcmp(magic, "RAW1", 4) != 0)
                return false;
            const int width = stream->ReadInt();
            const int height = stream->ReadInt();
            auto texture = std::dynamic_pointer_cast<Texture>(object);
            auto pixels = CreateBuffer(uint64_t(width) * uint64_t(height) * 4);
            stream->Read(pixels->Data(), pixels->GetSize());
            texture->Initialize(width, height, TEXTURE_RGBA, TEXTURE_DEFAULT, 0, 1, TEXTURE_NEAREST, 0);
            texture->SetPixels(pixels, 0, 0);
            return true;
        }
    };

    inline std::string RawTexture(int width, int height)
    {
        std::string bytes = "RAW1";
        bytes.append(reinterpret_cast<const char*>(&width), 4);
        bytes.append(reinterpret_cast<const char*>(&height), 4);
        bytes.append(size_t(width * height * 4), '\x7f');
        return bytes;
    }

    // Lists the raw loader among the engine's texture loaders while it lives.
    class RawLoaderInstalled
    {
    public:
        RawLoaderInstalled() : loader(std::make_shared<RawTextureLoader>())
        {
            Core::GetGameEngine()->textureloaders.push_back(loader);
        }
        ~RawLoaderInstalled()
        {
            auto& loaders = Core::GetGameEngine()->textureloaders;
            loaders.erase(std::remove(loaders.begin(), loaders.end(), loader), loaders.end());
        }
        std::shared_ptr<Core::Loader> loader;
    };

}

#include "scripting/LuaBindings.h"
#include "scripting/sol/sol.h"

#include <optional>

namespace Vornek::Testing
{
    // An image asset test with a Lua state that has the engine's whole registry of bindings.
    class ImageLuaTest : public ImageAssetTest, protected LuaHarness
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ImageAssetTest::SetUp());
            OpenLua();
            Core::InitLuaBindings(&*lua);
        }

        void TearDown() override
        {
            lua.reset();
            ImageAssetTest::TearDown();
        }

    };
}
