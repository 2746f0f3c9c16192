// Every bindless kind seen the way shaders see it: a compute probe reaches the texture only through its slot in its
// array of the global set (every other element holds the kind's default) and reads or writes it; what it finds is
// compared with what was uploaded, or read back after it wrote.

#include "FullscreenHarness.h"
#include "GpuFixture.h"

#include "io/Buffer.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <stdexcept>

using namespace Vornek;
using Render::RenderTexture;
using Testing::Bytes;
using Testing::GpuFixture;
using Testing::Noise;

namespace
{
    // The element count the probes declare for every array: slots of the tests stay below it.
    constexpr int ProbeArraySize = 32;

    std::vector<uint32_t> ReadSpirv(const std::string& name)
    {
        std::ifstream file(std::string(VORNEK_RENDER_SHADER_DIR) + "/" + name + ".spv", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

    // Texels of four bytes as the words the probes pack them into (first byte lowest).
    std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
    {
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

    // One element of a probed array: a texture and the view the array takes of it.
    struct Element
    {
        int slot;
        std::shared_ptr<RenderTexture> texture;
        VkImageView view;
    };

    // What a probe runs over: its shader, the array it reaches, the kind's default for every element the test does
    // not place, and the invocations (one per texel: x, y, then layer, depth or sample).
    struct Probe
    {
        const char* shader;
        uint32_t binding;
        VkDescriptorType type;
        std::shared_ptr<RenderTexture> fallback;
        VkImageView fallbackview;
        uint32_t count; // the array's length in the set layout
    };

    class BindlessSlotGpu : public GpuFixture
    {
    protected:
        std::shared_ptr<RenderTexture> Make(TextureType type, int format, int size, int layers, int flags,
                                            int samples = 0, int mipcount = 0)
        {
            auto texture = std::make_shared<RenderTexture>();
            const int depth = type == TEXTURE_3D ? size : 1;
            EXPECT_TRUE(texture->Initialize(type, TextureFormat(format), size, size, depth, samples, mipcount > 1,
                                            layers, TextureFlags(flags), TEXTURE_NEAREST, mipcount));
            EXPECT_GE(texture->GetSlot(), 1) << "slot 0 of every kind belongs to its default";
            EXPECT_LT(texture->GetSlot() + texture->CountMipmaps(), ProbeArraySize);
            return texture;
        }

        // Fills every layer of level 0 and uploads.
        void Fill(const std::shared_ptr<RenderTexture>& texture, const std::vector<uint8_t>& bytes)
        {
            const uint64_t layerbytes = texture->GetMipmapDataSize(0);
            ASSERT_EQ(bytes.size(), layerbytes * uint64_t(texture->CountFaces()));
            for (int layer = 0; layer < texture->CountFaces(); ++layer)
            {
                const auto begin = bytes.begin() + std::ptrdiff_t(layerbytes * uint64_t(layer));
                texture->SetPixels(Bytes(std::vector<uint8_t>(begin, begin + std::ptrdiff_t(layerbytes))), 0,
                                   layer);
            }
            device->FlushTextureWork();
        }

        static Element Main(const std::shared_ptr<RenderTexture>& texture)
        {
            return {texture->GetSlot(), texture, texture->GetCore()->view};
        }

        // Runs the probe once with the elements in place and returns one word per invocation. `constants` are the
        // specialization constants after the slot (constant 0), which is the first element's.
        std::vector<uint32_t> Run(const Probe& probe, const std::vector<Element>& elements, iVec3 invocations,
                                  std::vector<int> constants = {}, VkAccessFlags2 access = 0)
        {
            constants.insert(constants.begin(), elements.front().slot);
            const std::vector<uint32_t> code = ReadSpirv(probe.shader);
            if (code.empty())
                throw std::runtime_error(std::string("no compiled probe ") + probe.shader);
            auto moduleinfo = Render::VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
            moduleinfo.codeSize = code.size() * 4;
            moduleinfo.pCode = code.data();
            VkShaderModule module = VK_NULL_HANDLE;
            Render::CheckVkResult(vkCreateShaderModule(device->device, &moduleinfo, nullptr, &module));

            std::vector<VkSpecializationMapEntry> entries;
            for (uint32_t index = 0; index < constants.size(); ++index)
                entries.push_back({index, index * 4, 4});
            const VkSpecializationInfo specialization{uint32_t(entries.size()), entries.data(), constants.size() * 4,
                                                      constants.data()};
            auto pipelineinfo = Render::VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
            pipelineinfo.stage = Render::VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
            pipelineinfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
            pipelineinfo.stage.module = module;
            pipelineinfo.stage.pName = "main";
            pipelineinfo.stage.pSpecializationInfo = &specialization;
            pipelineinfo.layout = device->pipelinelayout;
            VkPipeline pipeline = VK_NULL_HANDLE;
            Render::CheckVkResult(
                vkCreateComputePipelines(device->device, VK_NULL_HANDLE, 1, &pipelineinfo, nullptr, &pipeline));

            const uint64_t words = uint64_t(invocations.x) * uint64_t(invocations.y) * uint64_t(invocations.z);
            auto results = std::make_shared<Render::GPUBuffer>(device, false);
            EXPECT_TRUE(results->Allocate(words * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                          Render::GPU_MEMORY_GPU_TO_CPU));
            const VkDescriptorSet set = WriteSet(probe, elements, *results);

            auto commands = std::make_shared<Render::GPUCommandBuffer>(device->commandpool);
            commands->Begin();
            const VkAccessFlags2 textureaccess = access ? access : VK_ACCESS_2_SHADER_SAMPLED_READ_BIT;
            for (const Element& element : elements)
                for (int level = 0; level < element.texture->CountMipmaps(); ++level)
                    commands->TransitionLayout(element.texture, element.texture->GetRestLayout(),
                                               VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, textureaccess, level, 0,
                                               element.texture->CountFaces());
            commands->BufferBarrier(*results, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                                    VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT);
            vkCmdBindPipeline(commands->GetHandle(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
            vkCmdBindDescriptorSets(commands->GetHandle(), VK_PIPELINE_BIND_POINT_COMPUTE, device->pipelinelayout, 0,
                                    1, &set, 0, nullptr);
            vkCmdDispatch(commands->GetHandle(), uint32_t(invocations.x), uint32_t(invocations.y),
                          uint32_t(invocations.z));
            commands->BufferBarrier(*results, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
            commands->End();
            device->SubmitAndWait(commands);

            vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set);
            vkDestroyPipeline(device->device, pipeline, nullptr);
            vkDestroyShaderModule(device->device, module, nullptr);
            results->InvalidateMapped(0, VK_WHOLE_SIZE);
            const auto* mapped = static_cast<const uint32_t*>(results->GetMappedData());
            return std::vector<uint32_t>(mapped, mapped + words);
        }

        // A set of the global layout from the device's pool; the caller frees it.
        VkDescriptorSet AllocateSet()
        {
            auto info = Render::VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
            info.descriptorPool = device->descriptorpool;
            info.descriptorSetCount = 1;
            info.pSetLayouts = &device->descriptorsetlayout;
            VkDescriptorSet set = VK_NULL_HANDLE;
            Render::CheckVkResult(vkAllocateDescriptorSets(device->device, &info, &set));
            return set;
        }

        // A global set whose probed array holds the elements at their slots and the default everywhere else, and
        // whose binding 1 is the results buffer. With `engineset` the render context writes every binding from the
        // device's tables (the elements name only the slots probed), and binding 1 is then replaced.
        VkDescriptorSet WriteSet(const Probe& probe, const std::vector<Element>& elements,
                                 const Render::GPUBuffer& results)
        {
            const VkDescriptorSet set = AllocateSet();
            if (engineset)
            {
                auto writer = std::make_shared<Testing::GlobalSetWriter>(device);
                device->textureset.clear();
                writer->UpdateDescriptors(set, false);
                writer->Release();
                WriteResults(set, results);
                return set;
            }

            const bool storage = probe.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            auto describe = [storage](const RenderTexture& texture, VkImageView view) {
                return VkDescriptorImageInfo{storage ? VK_NULL_HANDLE : texture.GetCore()->sampler, view,
                                             texture.GetRestLayout()};
            };
            std::vector<VkDescriptorImageInfo> images(probe.count, describe(*probe.fallback, probe.fallbackview));
            for (const Element& element : elements)
                images.at(size_t(element.slot)) = describe(*element.texture, element.view);
            auto arraywrite = Render::VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            arraywrite.dstSet = set;
            arraywrite.dstBinding = probe.binding;
            arraywrite.descriptorCount = probe.count;
            arraywrite.descriptorType = probe.type;
            arraywrite.pImageInfo = images.data();
            vkUpdateDescriptorSets(device->device, 1, &arraywrite, 0, nullptr);
            WriteResults(set, results);
            return set;
        }

        void WriteResults(VkDescriptorSet set, const Render::GPUBuffer& results)
        {
            const VkDescriptorBufferInfo buffer{results.GetHandle(), 0, results.GetAllocatedSize()};
            auto bufferwrite = Render::VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            bufferwrite.dstSet = set;
            bufferwrite.dstBinding = 1;
            bufferwrite.descriptorCount = 1;
            bufferwrite.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            bufferwrite.pBufferInfo = &buffer;
            vkUpdateDescriptorSets(device->device, 1, &bufferwrite, 0, nullptr);
        }

        // Probes read the set as the render context writes it (UpdateDescriptors), not one the test builds.
        bool engineset = false;

        Probe Sampled(const char* shader, uint32_t binding, const std::shared_ptr<RenderTexture>& fallback,
                      uint32_t count)
        {
            return {shader, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, fallback, fallback->GetCore()->view,
                    count};
        }
    };
}

TEST_F(BindlessSlotGpu, TwoDimensionalTexturesAreReadAtTheirOwnSlots)
{
    auto first = Make(TEXTURE_2D, 37, 8, 1, 0);
    auto second = Make(TEXTURE_2D, 37, 8, 1, 0);
    const std::vector<uint8_t> firstbytes = Noise(8 * 8 * 4, 1), secondbytes = Noise(8 * 8 * 4, 2);
    Fill(first, firstbytes);
    Fill(second, secondbytes);
    const Probe probe = Sampled("Sample2D.comp", 6, device->defaulttexture2d, uint32_t(device->settings.textures2d));
    EXPECT_EQ(Run(probe, {Main(first), Main(second)}, iVec3(8, 8, 1)), Words(firstbytes));
    EXPECT_EQ(Run(probe, {Main(second), Main(first)}, iVec3(8, 8, 1)), Words(secondbytes));
}

TEST_F(BindlessSlotGpu, CubeFacesAreReadInTheirOrderAtTheSlot)
{
    auto cube = Make(TEXTURE_CUBE, 37, 4, 6, 0);
    const std::vector<uint8_t> bytes = Noise(6 * 4 * 4 * 4, 3);
    Fill(cube, bytes);
    const Probe probe =
        Sampled("SampleCube.comp", 7, device->defaulttexturecube, uint32_t(device->settings.texturescube));
    EXPECT_EQ(Run(probe, {Main(cube)}, iVec3(4, 4, 6)), Words(bytes));
}

// Shadow maps hold a shuffled staircase of depths: texel i holds (p(i) x step + step / 2) / 65535 for a permutation p.
// The probe counts the references step, 2 step, ... that pass the map's less-or-equal test, which is p(i): the
// comparison sampler, the depth values and their places all show in the count.
class ShadowStaircase
{
public:
    ShadowStaircase(int texels, unsigned seed) : order(size_t(texels)), step(65535 / (texels + 1))
    {
        std::iota(order.begin(), order.end(), 0u);
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    }

    std::vector<uint8_t> Depths() const
    {
        std::vector<uint8_t> bytes;
        for (const uint32_t rank : order)
        {
            const auto depth = uint16_t(rank * uint32_t(step) + uint32_t(step) / 2);
            bytes.push_back(uint8_t(depth & 0xff));
            bytes.push_back(uint8_t(depth >> 8));
        }
        return bytes;
    }

    std::vector<int> Constants() const { return {int(order.size()), step}; }

    std::vector<uint32_t> order;
    int step;
};

TEST_F(BindlessSlotGpu, TwoDimensionalShadowMapsCompareAgainstTheirOwnDepths)
{
    auto shadow = Make(TEXTURE_2D, 124, 8, 1, 0x20);
    const ShadowStaircase staircase(64, 4);
    Fill(shadow, staircase.Depths());
    const Probe probe =
        Sampled("SampleShadow2D.comp", 8, device->defaultshadowmap2d, uint32_t(device->settings.shadowmaps2d));
    EXPECT_EQ(Run(probe, {Main(shadow)}, iVec3(8, 8, 1), staircase.Constants()), staircase.order);
}

TEST_F(BindlessSlotGpu, CubeShadowMapsCompareEveryFaceAtTheSlot)
{
    auto shadow = Make(TEXTURE_CUBE, 124, 4, 6, 0x20);
    const ShadowStaircase staircase(96, 5);
    Fill(shadow, staircase.Depths());
    const Probe probe = Sampled("SampleShadowCube.comp", 12, device->defaultshadowmapcube, Render::CubeShadowMapCount);
    EXPECT_EQ(Run(probe, {Main(shadow)}, iVec3(4, 4, 6), staircase.Constants()), staircase.order);
}

TEST_F(BindlessSlotGpu, IntegerTexturesKeepEveryBitOfTheirTexels)
{
    struct Case
    {
        const char* name;
        int format;
        const char* shader;
        uint32_t binding;
        std::shared_ptr<RenderTexture> fallback;
        uint32_t count;
    };
    const Case cases[] = {
        {"signed", 99, "SampleInt.comp", 9, device->defaulttextureint, Render::IntegerTextureCount},
        {"unsigned", 98, "SampleUint.comp", 10, device->defaulttextureuint, Render::UnsignedTextureCount},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto texture = Make(TEXTURE_2D, test.format, 8, 1, 0);
        // 32-bit texels across the whole range: negative values of the signed format keep every bit.
        const std::vector<uint8_t> bytes = Noise(8 * 8 * 4, unsigned(test.format));
        Fill(texture, bytes);
        EXPECT_EQ(Run(Sampled(test.shader, test.binding, test.fallback, test.count), {Main(texture)}, iVec3(8, 8, 1)),
                  Words(bytes));
    }
}

TEST_F(BindlessSlotGpu, MultisampledTexturesHoldTheirColourInEverySample)
{
    auto first = Make(TEXTURE_2D, 37, 4, 1, 0, device->defaulttexture2dms->GetSamples());
    auto second = Make(TEXTURE_2D, 37, 4, 1, 0, device->defaulttexture2dms->GetSamples());
    const int samples = first->GetSamples();
    ASSERT_GT(samples, 1);
    // A multisampled texture cannot be copied into: the first texel it is given becomes the colour of every sample.
    std::vector<uint8_t> firstbytes(4 * 4 * 4, 0), secondbytes(4 * 4 * 4, 0);
    const uint8_t firstcolour[] = {10, 200, 30, 250}, secondcolour[] = {90, 0, 255, 1};
    std::memcpy(firstbytes.data(), firstcolour, 4);
    std::memcpy(secondbytes.data(), secondcolour, 4);
    Fill(first, firstbytes);
    Fill(second, secondbytes);
    const Probe probe = Sampled("Sample2DMultisample.comp", 19, device->defaulttexture2dms,
                                Render::MultisampleTextureCount);
    EXPECT_EQ(Run(probe, {Main(first), Main(second)}, iVec3(4, 4, samples)),
              std::vector<uint32_t>(size_t(16 * samples), 0xfa1ec80au));
    EXPECT_EQ(Run(probe, {Main(second), Main(first)}, iVec3(4, 4, samples)),
              std::vector<uint32_t>(size_t(16 * samples), 0x01ff005au));
}

TEST_F(BindlessSlotGpu, VolumeTexturesAreReadSliceBySliceAtTheSlot)
{
    auto volume = Make(TEXTURE_3D, 37, 4, 1, 0);
    const std::vector<uint8_t> bytes = Noise(4 * 4 * 4 * 4, 6);
    Fill(volume, bytes);
    const Probe probe = Sampled("Sample3D.comp", 11, device->defaulttexture3d, Render::VolumeTextureCount);
    EXPECT_EQ(Run(probe, {Main(volume)}, iVec3(4, 4, 4)), Words(bytes));
}

// Storage textures are written by the probe through their slot (a 2D or 3D storage texture owns one slot per level,
// each element a view of that level) and read back by copies: each level, face and slice holds exactly what the
// probe says it wrote there.
TEST_F(BindlessSlotGpu, StorageTexturesAreWrittenLevelByLevelThroughTheirSlots)
{
    struct Case
    {
        const char* name;
        TextureType type;
        int size, layers, levels;
        const char* shader;
        uint32_t binding;
        std::shared_ptr<RenderTexture> fallback;
        uint32_t count;
    };
    const Case cases[] = {
        {"2D", TEXTURE_2D, 8, 1, 3, "Store2D.comp", 16, device->defaultstoragetexture2d,
         Render::StorageTexture2DCount},
        {"3D", TEXTURE_3D, 4, 1, 2, "Store3D.comp", 17, device->defaultstoragetexture3d,
         Render::StorageTexture3DCount},
        {"cube", TEXTURE_CUBE, 4, 6, 1, "StoreCube.comp", 18, device->defaultstoragetexturecube,
         Render::StorageTextureCubeCount},
    };
    for (const bool written : {false, true})
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.name) + (written ? ", the engine's set" : ", the test's set"));
        engineset = written;
        auto texture = Make(test.type, 37, test.size, test.layers, 0x40, 0, test.levels);
        ASSERT_EQ(texture->CountMipmaps(), test.levels);
        // The engine's set shows a texture once its level 0 rests where the set names it.
        Fill(texture, std::vector<uint8_t>(texture->GetMipmapDataSize(0) * uint64_t(test.layers), 0));
        // No table fills the storage cube array: every element of the engine's set holds the default, so the probe
        // writes there.
        const auto target = written && test.binding == 18 ? test.fallback : texture;
        const auto& core = *texture->GetCore();
        const bool cube = test.type == TEXTURE_CUBE;
        const VkImageView fallbackview =
            cube ? test.fallback->GetCore()->arrayview : test.fallback->GetCore()->view;
        const Probe probe{test.shader, test.binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, test.fallback, fallbackview,
                          test.count};
        std::vector<Element> elements;
        for (int level = 0; level < test.levels; ++level)
            elements.push_back(
                {texture->GetSlot() + level, texture, cube ? core.arrayview : core.subresourceviews.at(size_t(level))});
        for (int level = 0; level < test.levels; ++level)
        {
            SCOPED_TRACE(level);
            const int side = texture->GetMipmapWidth(level);
            const int deep = test.type == TEXTURE_3D ? texture->GetMipmapDepth(level) : test.layers;
            const std::vector<uint32_t> written = Run(probe, elements, iVec3(side, side, deep), {level},
                                                      VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT);
            std::vector<uint8_t> found;
            for (int layer = 0; layer < test.layers; ++layer)
            {
                const std::vector<uint8_t> bytes = device->ReadTexture(target, level, layer);
                // The region the probe wrote: the whole texture, or the corner of the larger default.
                const size_t rowbytes = size_t(target->GetMipmapWidth(level)) * 4;
                const int planes = test.type == TEXTURE_3D ? deep : 1;
                for (int row = 0; row < side * planes; ++row)
                    found.insert(found.end(), bytes.begin() + std::ptrdiff_t(size_t(row) * rowbytes),
                                 bytes.begin() + std::ptrdiff_t(size_t(row) * rowbytes + size_t(side) * 4));
            }
            EXPECT_EQ(Words(found), written);
        }
    }
}

// The global set as the render context writes it (UpdateDescriptors), read by the probes binding by binding: each
// kind's texture at its slot, the kind's default at a slot nothing holds, and the slots a storage texture's further
// levels own showing the defaults in the sampled arrays.
TEST_F(BindlessSlotGpu, TheSetTheEngineWritesShowsEachTextureAtItsSlotAndTheDefaultEverywhereElse)
{
    engineset = true;
    constexpr int Empty = 30; // a slot no texture of the test takes
    const ShadowStaircase staircase(96, 7);
    const int samples = device->defaulttexture2dms->GetSamples();
    struct Case
    {
        const char* name;
        std::function<std::shared_ptr<RenderTexture>()> make;
        const char* shader;
        uint32_t binding;
        iVec3 invocations;
        uint32_t defaultword; // what every invocation finds in the default
        std::vector<int> constants;
    };
    const uint32_t magenta = 0xffff00ffu, volume = 0xff8000ffu;
    const Case cases[] = {
        {"integer", [&] { return Make(TEXTURE_2D, 99, 8, 1, 0); }, "SampleInt.comp", 9, iVec3(8, 8, 1), magenta, {}},
        {"unsigned", [&] { return Make(TEXTURE_2D, 98, 8, 1, 0); }, "SampleUint.comp", 10, iVec3(8, 8, 1), magenta, {}},
        {"volume", [&] { return Make(TEXTURE_3D, 37, 4, 1, 0); }, "Sample3D.comp", 11, iVec3(4, 4, 4), volume, {}},
        {"cube shadow", [&] { return Make(TEXTURE_CUBE, 124, 4, 6, 0x20); }, "SampleShadowCube.comp", 12,
         iVec3(4, 4, 6), 0u, staircase.Constants()},
        {"storage 2D sampled", [&] { return Make(TEXTURE_2D, 37, 8, 1, 0x40, 0, 3); }, "SampleStorage2D.comp", 13,
         iVec3(8, 8, 1), magenta, {}},
        {"storage volume sampled", [&] { return Make(TEXTURE_3D, 37, 4, 1, 0x40); }, "SampleStorage3D.comp", 14,
         iVec3(4, 4, 4), volume, {}},
        {"storage cube sampled", [&] { return Make(TEXTURE_CUBE, 37, 4, 6, 0x40); }, "SampleStorageCube.comp", 15,
         iVec3(4, 4, 6), magenta, {}},
        {"multisampled", [&] { return Make(TEXTURE_2D, 37, 4, 1, 0, samples); }, "Sample2DMultisample.comp", 19,
         iVec3(4, 4, samples), magenta, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto texture = test.make();
        const uint64_t bytes = texture->GetMipmapDataSize(0) * uint64_t(texture->CountFaces());
        const bool shadow = test.binding == 12, multisampled = test.binding == 19;
        std::vector<uint8_t> texels = shadow ? staircase.Depths() : Noise(bytes, test.binding);
        if (multisampled)
            texels = std::vector<uint8_t>(bytes, 0x5a); // every sample takes the first texel's colour
        Fill(texture, texels);
        const Probe probe{test.shader, test.binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, nullptr,
                          VK_NULL_HANDLE, 0};
        const std::vector<uint32_t> expected =
            shadow ? staircase.order
                   : multisampled ? std::vector<uint32_t>(size_t(16 * samples), 0x5a5a5a5au) : Words(texels);
        EXPECT_EQ(Run(probe, {Main(texture)}, test.invocations, test.constants), expected);
        const size_t invocations = size_t(test.invocations.x * test.invocations.y * test.invocations.z);
        // The volume defaults are one slice deep.
        const iVec3 defaultinvocations(test.invocations.x, test.invocations.y,
                                       test.defaultword == volume ? 1 : test.invocations.z);
        const size_t defaultcount = size_t(defaultinvocations.x * defaultinvocations.y * defaultinvocations.z);
        EXPECT_EQ(Run(probe, {{Empty, texture, VK_NULL_HANDLE}}, defaultinvocations, test.constants),
                  std::vector<uint32_t>(defaultcount, test.defaultword))
            << "an empty slot";
        if (test.binding == 13)
        {
            // The slot of level 1 belongs to the texture but shows the defaults, in binding 13 and in binding 6;
            // binding 6 shows the texture at its own slot.
            const Element level1{texture->GetSlot() + 1, texture, VK_NULL_HANDLE};
            EXPECT_EQ(Run(probe, {level1}, test.invocations), std::vector<uint32_t>(invocations, magenta));
            const Probe sampled{"Sample2D.comp", 6, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, nullptr,
                                VK_NULL_HANDLE, 0};
            EXPECT_EQ(Run(sampled, {level1}, test.invocations), std::vector<uint32_t>(invocations, magenta));
            EXPECT_EQ(Run(sampled, {Main(texture)}, test.invocations), Words(texels));
        }
    }
}

// The edge cases of the set the engine writes, one by one: an ordinary cube in binding 15 through its layered view;
// no integer render target in bindings 9 and 10; a storage volume in binding 14 through the view of its level 0, and
// only once every level has texels.
TEST_F(BindlessSlotGpu, TheEngineSetsEdgeCasesShowWhatTheirTestsAllow)
{
    engineset = true;
    const uint32_t magenta = 0xffff00ffu, volumeword = 0xff8000ffu;
    const auto sampled = [](const char* shader, uint32_t binding) {
        return Probe{shader, binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, nullptr, VK_NULL_HANDLE, 0};
    };
    {
        SCOPED_TRACE("binding 15: an ordinary cube");
        auto cube = Make(TEXTURE_CUBE, 37, 4, 6, 0);
        const std::vector<uint8_t> faces = Noise(6 * 4 * 4 * 4, 150);
        Fill(cube, faces);
        EXPECT_EQ(Run(sampled("SampleStorageCube.comp", 15), {Main(cube)}, iVec3(4, 4, 6)), Words(faces));
    }
    for (const int format : {99, 98})
    {
        SCOPED_TRACE("bindings 9 and 10: format " + std::to_string(format));
        const char* shader = format == 99 ? "SampleInt.comp" : "SampleUint.comp";
        const uint32_t binding = format == 99 ? 9 : 10;
        auto target = Make(TEXTURE_2D, format, 8, 1, TEXTURE_RENDERTARGET);
        auto plain = Make(TEXTURE_2D, format, 8, 1, 0);
        const std::vector<uint8_t> texels = Noise(8 * 8 * 4, 151);
        Fill(target, texels);
        Fill(plain, texels);
        EXPECT_EQ(Run(sampled(shader, binding), {Main(target)}, iVec3(8, 8, 1)), std::vector<uint32_t>(64, magenta))
            << "a render target";
        std::vector<uint32_t> expected;
        for (size_t texel = 0; texel < 64; ++texel)
            expected.push_back(uint32_t(texels[texel * 4]) | uint32_t(texels[texel * 4 + 1]) << 8 |
                               uint32_t(texels[texel * 4 + 2]) << 16 | uint32_t(texels[texel * 4 + 3]) << 24);
        EXPECT_EQ(Run(sampled(shader, binding), {Main(plain)}, iVec3(8, 8, 1)), expected) << "a plain texture";
    }
    {
        SCOPED_TRACE("binding 14: a storage volume of two levels");
        auto volume = Make(TEXTURE_3D, 37, 4, 1, TEXTURE_STORAGE, 0, 2);
        const std::vector<uint8_t> level0 = Noise(4 * 4 * 4 * 4, 152);
        Fill(volume, level0);
        EXPECT_EQ(Run(sampled("SampleStorage3D.comp", 14), {Main(volume)}, iVec3(4, 4, 1)),
                  std::vector<uint32_t>(16, volumeword))
            << "level 1 has no texels yet";
        volume->SetPixels(Bytes(Noise(2 * 2 * 2 * 4, 153)), 1, 0);
        device->FlushTextureWork();
        EXPECT_EQ(Run(sampled("SampleStorage3D.comp", 14), {Main(volume)}, iVec3(4, 4, 4)), Words(level0));
        EXPECT_EQ(Run(sampled("SampleStorage3DLevels.comp", 14), {Main(volume)}, iVec3(1, 1, 1)),
                  std::vector<uint32_t>{1u})
            << "the view of level 0 alone";
    }
}

// What must hold of every texture the set shows, and of the set's texture list before the write: a 2D texture of
// one layer in binding 6, no RGBA8 shadow map in bindings 8 and 12, and an empty list. Each failure raises
// "Assert failed." before anything is written.
TEST_F(BindlessSlotGpu, TheEngineSetsAssertionsRaiseBeforeAnythingIsWritten)
{
    const VkDescriptorSet set = AllocateSet();
    auto writer = std::make_shared<Testing::GlobalSetWriter>(device);
    const auto raised = [&] {
        try
        {
            writer->UpdateDescriptors(set, false);
            return std::string("nothing");
        }
        catch (const std::runtime_error& error)
        {
            return std::string(error.what());
        }
    };
    device->textureset.clear();
    EXPECT_EQ(raised(), "nothing");
    // No texture here has further levels in a storage array: every element names one texture (its own or its array's
    // default), whose core the list holds once for it.
    const auto& settings = device->settings;
    const size_t elements = size_t(settings.textures2d + settings.texturescube + settings.shadowmaps2d) +
                            Render::IntegerTextureCount + Render::UnsignedTextureCount + Render::CubeShadowMapCount +
                            Render::VolumeTextureCount + Render::StorageTexture2DCount +
                            Render::StorageTexture3DCount + 2 * Render::StorageTextureCubeCount +
                            Render::StorageTexture2DCount + Render::StorageTexture3DCount +
                            Render::MultisampleTextureCount;
    EXPECT_EQ(device->textureset.size(), elements);
    EXPECT_EQ(std::count(device->textureset.begin(), device->textureset.end(), nullptr), 0);
    EXPECT_EQ(raised(), "Assert failed.") << "the list still holds the last write's textures";

    struct Case
    {
        const char* name;
        TextureType type;
        int layers;
        int flags;
    };
    const Case cases[] = {
        {"a 2D texture of two layers", TEXTURE_2D, 2, 0},
        {"an RGBA8 2D shadow map", TEXTURE_2D, 1, 0x20},
        {"an RGBA8 cube shadow map", TEXTURE_CUBE, 6, 0x20},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        auto texture = Make(test.type, 37, 4, test.layers, test.flags);
        Fill(texture, std::vector<uint8_t>(texture->GetMipmapDataSize(0) * uint64_t(test.layers), 0));
        device->textureset.clear();
        EXPECT_EQ(raised(), "Assert failed.");
        texture.reset();
        device->textureset.clear();
        EXPECT_EQ(raised(), "nothing");
    }
    writer->Release();
    device->textureset.clear();
    vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set);
}
