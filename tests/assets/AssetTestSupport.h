#pragma once

// Shared pieces of the asset tests: a recorder of printed lines, two asset kinds that plug-in loaders can serve,
// and the folders where the test plug-ins lie.

#include "assets/Asset.h"
#include "assets/PluginSDK/GMFFile.h"
#include "assets/PluginSDK/GMFTexture.h"

#include <memory>
#include <string>
#include <vector>

namespace AssetTests
{
    // Every line printed since the last Clear, in order. Registered once for the whole test program.
    class PrintedLines
    {
    public:
        static PrintedLines& Get();
        void Clear();
        std::vector<std::string> Lines();
        bool Contains(const std::string& line);
        bool AnyStartsWith(const std::string& start);
    };

    // A model kind: parses the GMF2 block that a plug-in's LoadModel answers.
    class TestModel : public Vornek::Asset
    {
    public:
        bool Reload(Vornek::LoadFlags) override { return false; }
        bool Load(std::shared_ptr<Vornek::Stream> stream, Vornek::LoadFlags flags) override;
        std::shared_ptr<Vornek::Asset> Copy() override { return nullptr; }
        const char* PluginLoadFunction() const override { return "LoadModel"; }

        int meshes = 0;
        int vertices = 0;
        int firstByte = -1;
        std::string streamPath;
    };

    // A texture kind: reads the first level of the GTF2 record that a plug-in's LoadTexture answers.
    class TestTexture : public Vornek::Asset
    {
    public:
        bool Reload(Vornek::LoadFlags) override { return false; }
        bool Load(std::shared_ptr<Vornek::Stream> stream, Vornek::LoadFlags flags) override;
        std::shared_ptr<Vornek::Asset> Copy() override { return nullptr; }
        const char* PluginLoadFunction() const override { return "LoadTexture"; }

        PluginSDK::GMFTextureHeader header;
        std::vector<uint8_t> pixels;
    };

    // Neither models nor textures: plug-in loaders never serve it.
    class TestMaterial : public Vornek::Asset
    {
    public:
        bool Reload(Vornek::LoadFlags) override { return false; }
        bool Load(std::shared_ptr<Vornek::Stream>, Vornek::LoadFlags) override { return loads++, true; }
        std::shared_ptr<Vornek::Asset> Copy() override { return nullptr; }
        int loads = 0;
    };

    inline std::string TestPluginDir()
    {
        return VORNEK_TEST_PLUGIN_DIR;
    }

    inline std::string ProgramPluginDir()
    {
        return VORNEK_PLUGIN_DIR;
    }
}
