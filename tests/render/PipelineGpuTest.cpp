// Pipelines as the engine builds them: from the shipped families' shaders and a batch's settings, on the software
// driver under the validation layers (any message fails the test), kept per settings key, rebuilt after a module is
// made anew, and kept between runs in a pipeline cache file that is checked before the driver reads it.

#include "GpuFixture.h"

#include "../support/RecordingRenderThread.h"

#include "core/Paths.h"
#include "image/ShaderFamily.h"
#include "io/Buffer.h"
#include "platform/SpecialFolders.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUMemoryAllocator.h"
#include "render/vulkan/GPUVertex.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/RenderPipeline.h"
#include "render/vulkan/RenderShaderModule.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/VulkanResult.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

        // Draws the vertices (positions in clip space) with the engine's pipeline for the settings, its shader the
        // test's clip-space vertex stage and a fragment stage of the test's (the view's colour by default), into an RGBA8 target of `layers` layers
        // cleared to zero; returns every layer's bytes.
        std::vector<std::vector<uint8_t>> DrawInto(RenderPipelineSettings settings,
                                                   const std::vector<Render::GPUVertex>& vertices, iVec2 size,
                                                   int layers, const std::string& fragment = "ViewColour.frag")
        {
            const std::string dir = std::string(VORNEK_RENDER_SHADER_DIR) + "/";
            const auto shader =
                ShaderOf({{0, ReadBytes(dir + "ClipSpace.vert.spv")}, {4, ReadBytes(dir + fragment + ".spv")}});
            settings.colorformats[0] = VK_FORMAT_R8G8B8A8_UNORM;
            settings.depthformat = 0;
            settings.depthtest = settings.depthwrite = false;
            settings.cullbackfaces = false;
            const auto pipeline = shader->GetPipeline(settings);
            EXPECT_TRUE(pipeline);
            if (!pipeline)
                return {};
            auto target = std::make_shared<Render::RenderTexture>();
            EXPECT_TRUE(target->Initialize(TEXTURE_2D, TextureFormat(VK_FORMAT_R8G8B8A8_UNORM), size.x, size.y, 1, 0,
                                           false, layers, TEXTURE_RENDERTARGET, TEXTURE_NEAREST, 0));
            // Every layer starts as bytes 0x11: a layer the pass leaves alone keeps them.
            for (int layer = 0; layer < layers; ++layer)
                target->SetPixels(Testing::Bytes(std::vector<uint8_t>(size_t(size.x * size.y) * 4, Untouched)), 0,
                                  layer);
            device->FlushTextureWork();
            auto buffer = std::make_shared<Render::GPUBuffer>(device, false);
            const uint64_t bytes = vertices.size() * sizeof(Render::GPUVertex);
            EXPECT_TRUE(buffer->Allocate(bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, Render::GPU_MEMORY_CPU_TO_GPU));
            std::memcpy(buffer->GetMappedData(), vertices.data(), bytes);
            buffer->FlushMapped(0, VK_WHOLE_SIZE);

            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            commands->TransitionLayout(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                       VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                                       VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, 0, 0, layers);
            auto attachment = Render::VkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
            attachment.imageView = target->GetCore()->view;
            attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            auto rendering = Render::VkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
            rendering.renderArea = {{0, 0}, {uint32_t(size.x), uint32_t(size.y)}};
            rendering.layerCount = 1;
            // The pass names the views the pipeline was made for (its view mask must be the pass's).
            rendering.viewMask = settings.views == 2 ? 0b11u : settings.views == 6 ? 0b111111u : 0u;
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachments = &attachment;
            const VkCommandBuffer handle = commands->GetHandle();
            vkCmdBeginRendering(handle, &rendering);
            const VkViewport viewport{0, 0, float(size.x), float(size.y), 0, 1};
            vkCmdSetViewport(handle, 0, 1, &viewport);
            vkCmdSetScissor(handle, 0, 1, &rendering.renderArea);
            pipeline->Bind(handle, settings);
            const std::array<uint32_t, 32> push{};
            vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, 128, push.data());
            const VkDeviceSize offset = 0;
            const VkBuffer vertexbuffer = buffer->GetHandle();
            vkCmdBindVertexBuffers(handle, 0, 1, &vertexbuffer, &offset);
            vkCmdDraw(handle, uint32_t(vertices.size()), 1, 0, 0);
            vkCmdEndRendering(handle);
            commands->AddResource(buffer);
            commands->End();
            device->SubmitAndWait(commands);
            std::vector<std::vector<uint8_t>> pictures;
            for (int layer = 0; layer < layers; ++layer)
                pictures.push_back(device->ReadTexture(target, 0, layer));
            return pictures;
        }

        static constexpr uint8_t Untouched = 0x11;

        static Render::GPUVertex Vertex(float x, float y)
        {
            Render::GPUVertex vertex{};
            vertex.position[0] = x;
            vertex.position[1] = y;
            vertex.padding = 1.0f; // w
            return vertex;
        }

        std::vector<std::shared_ptr<ShaderFamily>> families;
        std::vector<std::shared_ptr<RenderShader>> shaders;
    };
}

// A line batch's stipple reaches the rasteriser: 0x00FF with factor 1 draws eight pixels and leaves eight, along a
// line across a 64-pixel row; without a stipple the line is solid. Nothing else of the picture is touched.
TEST_F(PipelinesGpu, AStippledLineDrawsEightPixelsOnEightOffAndASolidLineEveryPixel)
{
    for (const int stipple : {0x00FF, 0})
    {
        SCOPED_TRACE(stipple);
        RenderPipelineSettings settings = Settings();
        settings.primitive = 2;
        settings.linestipple = stipple;
        // Row 1 of a 64 x 4 target, from the left edge to the right one, through the row's middle.
        const float y = 1.5f / 4.0f * 2.0f - 1.0f;
        const auto pictures = DrawInto(settings, {Vertex(-1.0f, y), Vertex(1.0f, y)}, iVec2(64, 4), 1);
        ASSERT_EQ(pictures.size(), 1u);
        const std::vector<uint8_t>& picture = pictures[0];
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 63; ++x)
            {
                const bool lit = picture[size_t(row * 64 + x) * 4] == 255;
                const bool expected = row == 1 && (stipple == 0 || x % 16 < 8);
                EXPECT_EQ(lit, expected) << "pixel " << x << " of row " << row;
            }
    }
}

// Multiview batches draw every view of their mask into its layer: 2 views into layers 0 and 1, 6 into all six, each
// layer showing its own view number; 4 views is no mask, so only layer 0 is drawn and the others keep their texels.
TEST_F(PipelinesGpu, MultiviewBatchesDrawEachViewIntoItsLayerAndFourViewsDrawOnlyTheFirst)
{
    const std::vector<Render::GPUVertex> screen = {Vertex(-1, -1), Vertex(3, -1), Vertex(-1, 3)};
    for (const int views : {2, 6, 4})
    {
        SCOPED_TRACE(views);
        RenderPipelineSettings settings = Settings();
        settings.views = views;
        const int layers = views;
        // Without views the fragment stage has no view number to read: it writes view 0's colour.
        const auto pictures =
            DrawInto(settings, screen, iVec2(8, 8), layers, views == 4 ? "FlatColour.frag" : "ViewColour.frag");
        ASSERT_EQ(int(pictures.size()), layers);
        const int drawn = views == 4 ? 1 : views;
        for (int layer = 0; layer < layers; ++layer)
        {
            SCOPED_TRACE(layer);
            const std::vector<uint8_t>& picture = pictures[size_t(layer)];
            const uint8_t green = layer < drawn ? uint8_t(std::lround(double(layer + 1) / 8.0 * 255.0)) : Untouched;
            const uint8_t red = layer < drawn ? 255 : Untouched;
            for (size_t pixel = 0; pixel < 64; ++pixel)
            {
                EXPECT_EQ(picture[pixel * 4 + 0], red);
                EXPECT_EQ(picture[pixel * 4 + 1], green);
            }
        }
    }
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
