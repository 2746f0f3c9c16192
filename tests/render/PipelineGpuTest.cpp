// Pipelines as the engine builds them: from the shipped families' shaders and a batch's settings, on the software
// driver under the validation layers (any message fails the test), kept per settings key, rebuilt after a module is
// made anew, and kept between runs in a pipeline cache file that is checked before the driver reads it.

#include "GpuFixture.h"

#include "../support/RecordingRenderThread.h"

#include "core/Paths.h"
#include "image/ShaderFamily.h"
#include "io/Buffer.h"
#include "platform/SpecialFolders.h"
#include "render/PipelineCache.h"
#include "render/RenderPipeline.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/RenderShaderModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace Vornek;
using Render::RenderPipelineSettings;
using Render::RenderShader;
using Render::RenderShaderModule;
using Testing::GpuFixture;

namespace
{
    std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::shared_ptr<RenderShaderModule> Module(const std::vector<uint8_t>& code, int stage)
    {
        auto module = std::make_shared<RenderShaderModule>();
        module->SetCode(Testing::Bytes(code), stage);
        return module;
    }

    std::vector<uint8_t> DataFile(const std::string& name)
    {
        return ReadBytes(std::string(VORNEK_DATA_DIR) + "/Shaders/" + name);
    }

    class PipelinesGpu : public GpuFixture
    {
    protected:
        void TearDown() override
        {
            families.clear();
            shaders.clear();
            GpuFixture::TearDown();
        }

        std::shared_ptr<ShaderFamily> Family(const std::string& name)
        {
            auto family = Testing::LoadShippedFamily(name);
            if (family)
                families.push_back(family);
            return family;
        }

        // A shader of the given modules (stage, file of the data folder's shaders).
        std::shared_ptr<RenderShader> ShaderOf(const std::vector<std::pair<int, std::vector<uint8_t>>>& stages)
        {
            auto shader = std::make_shared<RenderShader>();
            for (const auto& [stage, code] : stages)
                shader->SetModule(Module(code, stage), stage);
            shaders.push_back(shader);
            return shader;
        }

        // A batch drawn into one half-float colour target with the device's depth format.
        RenderPipelineSettings Settings() const
        {
            RenderPipelineSettings settings;
            settings.colorformats[0] = VK_FORMAT_R16G16B16A16_SFLOAT;
            settings.depthformat = device->depthformat;
            return settings;
        }

        std::vector<std::shared_ptr<ShaderFamily>> families;
        std::vector<std::shared_ptr<RenderShader>> shaders;
    };
}

TEST_F(PipelinesGpu, TheShippedFamiliesBuildEveryKindOfBatchWithoutAValidationMessage)
{
    struct Case
    {
        const char* name;
        std::function<void(RenderPipelineSettings&)> change;
    };
    const Case cases[] = {
        {"opaque triangles", [](auto&) {}},
        // Attachments 1 to 4 are the camera's extra buffers, which the surface stages write; blending stays off
        // where a format cannot blend.
        {"blended, with the extra buffers",
         [](auto& s) {
             s.blend = true;
             s.colorcount = 5;
             s.colorformats[1] = VK_FORMAT_R16G16B16A16_SNORM;
             s.colorformats[2] = VK_FORMAT_R8G8B8A8_UNORM;
             s.colorformats[3] = VK_FORMAT_R8G8B8A8_UNORM;
             s.colorformats[4] = VK_FORMAT_R32G32B32A32_SFLOAT;
         }},
        {"two views", [](auto& s) { s.views = 2; }},
        {"six views", [](auto& s) { s.views = 6; }},
        {"four samples", [](auto& s) { s.samples = 4; }},
        {"stippled lines",
         [](auto& s) {
             s.primitive = 2;
             s.linestipple = 0x00FF;
         }},
        {"solid lines", [](auto& s) { s.primitive = 2; }},
        {"quads without tessellation stages", [](auto& s) { s.primitive = 4; }},
        {"depth only, clockwise, no culling",
         [](auto& s) {
             s.colorcount = 0;
             s.colorformats[0] = 0;
             s.frontface = VK_FRONT_FACE_CLOCKWISE;
             s.cullbackfaces = false;
         }},
        {"no depth write", [](auto& s) { s.depthwrite = false; }},
    };
    const auto family = Family("PBR");
    ASSERT_TRUE(family);
    for (const bool masked : {false, true})
        for (const int pass : {0, 1})
        {
            const auto shader = family->renderfamily->GetShader(masked, 1, pass, 0, 0, 0);
            ASSERT_TRUE(shader);
            for (const Case& test : cases)
            {
                SCOPED_TRACE(testing::Message() << test.name << ", masked " << masked << ", pass " << pass);
                RenderPipelineSettings settings = Settings();
                settings.alphacutoff = masked ? 0.5f : 1.0f;
                test.change(settings);
                const auto pipeline = shader->GetPipeline(settings);
                ASSERT_TRUE(pipeline);
                EXPECT_NE(pipeline->GetHandle(), VK_NULL_HANDLE);
                device->RaiseValidationMessages();
            }
        }
}

TEST_F(PipelinesGpu, OnePipelineServesEveryDepthCompareAndAModuleMadeAnewRebuildsIt)
{
    const auto vertex = DataFile("Surface.vert.spv"), fragment = DataFile("Unlit.frag.spv");
    const auto shader = ShaderOf({{0, vertex}, {4, fragment}});
    RenderPipelineSettings settings = Settings();
    const auto first = shader->GetPipeline(settings);
    ASSERT_TRUE(first);
    EXPECT_EQ(shader->GetPipeline(settings), first);
    settings.depthcompare = VK_COMPARE_OP_EQUAL;
    settings.depthtest = false;
    EXPECT_EQ(shader->GetPipeline(settings), first) << "depth test and compare are set per draw";
    settings.blend = true;
    const auto blended = shader->GetPipeline(settings);
    EXPECT_NE(blended, first);
    EXPECT_EQ(shader->CountPipelines(), 2u);

    // The fragment module is loaded again: the pipelines made from the old one are stale.
    shader->GetModule(4)->SetCode(Testing::Bytes(fragment), 4);
    const auto rebuilt = shader->GetPipeline(settings);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, blended);
    EXPECT_EQ(shader->GetPipeline(settings), rebuilt);
}

TEST_F(PipelinesGpu, AComputeShaderMakesAComputePipelineAndAShaderWithoutVertexOrComputeStageNone)
{
    const auto compute = ShaderOf({{5, ReadBytes(std::string(VORNEK_RENDER_SHADER_DIR) + "/Sample2D.comp.spv")}});
    const auto pipeline = compute->GetPipeline(Settings());
    ASSERT_TRUE(pipeline);
    EXPECT_TRUE(pipeline->IsCompute());

    const auto fragmentonly = ShaderOf({{4, DataFile("Unlit.frag.spv")}});
    EXPECT_FALSE(fragmentonly->GetPipeline(Settings()));
    EXPECT_EQ(fragmentonly->CountPipelines(), 0u);
}

TEST_F(PipelinesGpu, AModuleKeptAfterItsDeviceHoldsNothingOfItAndBuildsOnTheNextDevice)
{
    // The asset cache keeps modules for the program's life, across devices.
    const auto vertex = Module(DataFile("Surface.vert.spv"), 0), fragment = Module(DataFile("Unlit.frag.spv"), 4);
    const auto build = [&] {
        auto shader = std::make_shared<RenderShader>();
        shader->SetModule(vertex, 0);
        shader->SetModule(fragment, 4);
        return shader->GetPipeline(Settings()) != nullptr;
    };
    ASSERT_TRUE(build());

    std::weak_ptr<Render::GPUDevice> first = device;
    device->Shutdown();
    environment.Manager()->device.reset();
    device.reset();
    EXPECT_TRUE(first.expired()) << "a module still holds the device it was used on";
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});

    device = std::make_shared<Render::GPUDevice>();
    log = device->GetValidationLog();
    ASSERT_TRUE(device->CreateInstance(nullptr, true));
    EXPECT_TRUE(build()) << "the same modules build on the next device";
}

// Shader families stay in the asset cache while devices come and go (a program that opens its window again, a
// render thread put in place of another): a shader asked on the next device builds there, and what it made on the
// one before no longer holds that device. (A pipeline of the old device bound on the new one crashed the driver.)
TEST_F(PipelinesGpu, AShaderKeptAcrossDevicesBuildsOnTheNewOneAndLetsTheOldOneGo)
{
    const auto shader = ShaderOf({{0, DataFile("Surface.vert.spv")}, {4, DataFile("Unlit.frag.spv")}});
    const RenderPipelineSettings settings = Settings();
    const std::weak_ptr<Render::RenderPipeline> first = shader->GetPipeline(settings);
    ASSERT_FALSE(first.expired());
    ASSERT_EQ(first.lock()->device, device);

    const std::weak_ptr<Render::GPUDevice> old = device;
    device->Shutdown();
    environment.Manager()->device.reset();
    device.reset();
    EXPECT_EQ(log->GetMessages(), std::vector<std::string>{});
    device = std::make_shared<Render::GPUDevice>();
    log = device->GetValidationLog();
    ASSERT_TRUE(device->CreateInstance(nullptr, true));

    const auto next = shader->GetPipeline(settings);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->device, device) << "a pipeline of the earlier device was handed out";
    EXPECT_EQ(shader->CountPipelines(), 1u);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(old.expired()) << "the shader still holds the earlier device";
    EXPECT_EQ(shader->GetPipeline(settings), next);
}

TEST_F(PipelinesGpu, CodeThatIsNotSoundSpirvNeverReachesTheDriver)
{
    const auto vertex = DataFile("Surface.vert.spv");
    ASSERT_GT(vertex.size(), 64u);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> code;
    };
    std::vector<uint8_t> badmagic = vertex, cut(vertex.begin(), vertex.end() - 2),
                         overrun = vertex;
    badmagic[0] ^= 0xFF;
    // The first instruction after the header claims more words than the module has.
    overrun[20] = 0xFF;
    overrun[21] = 0xFF;
    overrun[22] = 0xFF;
    const Case cases[] = {{"wrong magic", badmagic},
                          {"not whole words", cut},
                          {"an instruction past the end", overrun},
                          {"noise", Testing::Noise(4096, 7)}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const auto module = Module(test.code, 0);
        EXPECT_FALSE(module->IsUsable());
        EXPECT_EQ(module->MakeVulkanModule(device->device), VK_NULL_HANDLE);
        const auto shader = ShaderOf({{4, DataFile("Unlit.frag.spv")}});
        shader->SetModule(module, 0);
        EXPECT_FALSE(shader->GetPipeline(Settings()));
    }
}

TEST_F(PipelinesGpu, ThePipelineCacheIsKeptInTheUsersCacheFolderAndADamagedFileIsIgnored)
{
    Testing::TempFolder folders;
    Platform::SetSpecialFolderRoot(folders.Path());
    const auto shader = ShaderOf({{0, DataFile("Surface.vert.spv")}, {4, DataFile("PBR.frag.spv")}});
    ASSERT_TRUE(shader->GetPipeline(Settings()));
    ASSERT_TRUE(device->pipelinecache);
    const std::string path = device->pipelinecache->GetPath();
    EXPECT_EQ(path.rfind(folders.Path() + "/Cache/Vornek/pipelines-", 0), 0u) << path;
    EXPECT_FALSE(device->pipelinecache->IsLoaded());
    ASSERT_TRUE(device->pipelinecache->Save());
    const std::vector<uint8_t> saved = ReadBytes(path);
    ASSERT_GT(saved.size(), 64u);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);

    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool loaded;
    };
    const Case cases[] = {
        {"as saved", [](auto&) {}, true},
        {"a byte changed", [](auto& bytes) { bytes[bytes.size() / 2] ^= 0x40; }, false},
        {"cut short", [](auto& bytes) { bytes.resize(bytes.size() - 9); }, false},
        {"header only", [](auto& bytes) { bytes.resize(48); }, false},
        {"another driver's", [](auto& bytes) { bytes[12] ^= 1; }, false},
        {"empty", [](auto& bytes) { bytes.clear(); }, false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> bytes = saved;
        test.damage(bytes);
        WriteBytes(path, bytes);
        device->pipelinecache.reset();
        Render::GetPipelineCache(*device);
        EXPECT_EQ(device->pipelinecache->IsLoaded(), test.loaded);
        const auto fresh = ShaderOf({{0, DataFile("Surface.vert.spv")}, {4, DataFile("PBR.frag.spv")}});
        EXPECT_TRUE(fresh->GetPipeline(Settings()));
    }
    device->pipelinecache.reset();
    Platform::SetSpecialFolderRoot(Testing::GpuUserFolders().Path());
}
