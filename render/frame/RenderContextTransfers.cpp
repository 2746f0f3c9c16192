// What a frame moves to the GPU before it draws, and the global descriptor set that shows it to shaders.

#include "render/frame/RenderContext.h"

#include "core/Print.h"
#include "render/RenderWorld.h"
#include "render/frame/VkRenderer.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/FrameSlotCopies.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/VulkanResult.h"

#include <deque>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        // One bindless array of the global set: where its candidates come from, which of them it takes, and how
        // an element shows a texture.
        // What an array's element asks of a candidate texture before it shows it (any other shows the default).
        enum ElementTest
        {
            TEST_NONE = 0,
            TEST_STORAGE = 1,      // made for storage
            TEST_NOT_TARGET = 2,   // not a render target
            TEST_COMPLETE = 4,     // every level and layer has been given texels
        };
        // What must hold of the texture an element shows, whichever it is (else "Assert failed." and no write).
        enum ElementAssertion
        {
            ASSERT_NONE = 0,
            ASSERT_ONE_LAYER = 1,
            ASSERT_NOT_RGBA8 = 2,
        };
        enum class ElementView
        {
            Main,
            Array,  // the layered view of a cube
            Level0, // the view of level 0 alone
            Levels, // one element a level, each with that level's view
        };

        struct ArrayWrite
        {
            uint32_t binding;
            VkDescriptorType type;
            uint32_t count;
            BindlessKind kind;
            std::shared_ptr<RenderTexture> fallback;
            int tests;
            int assertions;
            ElementView view;
            bool takestables; // false: every element shows the fallback
        };

        bool Passes(RenderTexture& texture, int tests)
        {
            // Only a texture whose level 0 rests where the descriptor says may be shown.
            if (!texture.IsShowable())
                return false;
            if ((tests & TEST_STORAGE) && !(texture.GetFlags() & TEXTURE_STORAGE))
                return false;
            if ((tests & TEST_NOT_TARGET) && texture.IsRenderTarget())
                return false;
            return !(tests & TEST_COMPLETE) || texture.IsComplete();
        }

        VkImageView LevelView(const RenderTextureCore& core, int level)
        {
            return size_t(level) < core.subresourceviews.size() ? core.subresourceviews[size_t(level)] : core.view;
        }

        // The storage buffers a global set shows: a frame slot's copies of the per-frame buffers where the set is
        // the slot's, the device's own buffers otherwise.
        std::vector<VkDescriptorBufferInfo> DescribeSharedBuffers(const GPUDevice& gpu, VkDescriptorSet set)
        {
            const int slot = gpu.framecopies ? gpu.framecopies->FindSlot(set) : -1;
            std::vector<VkDescriptorBufferInfo> buffers;
            for (size_t index = 0; index < 6; ++index)
            {
                const auto& buffer = slot >= 0 ? gpu.framecopies->GetBuffer(slot, index) : gpu.buffers[index];
                Assert(buffer != nullptr);
                // The range the Vulkan buffer really has, never the size writes may already reach.
                buffers.push_back({buffer->GetHandle(), 0, buffer->GetAllocatedSize()});
            }
            return buffers;
        }

        VkWriteDescriptorSet SharedBufferWrite(VkDescriptorSet set, const std::vector<VkDescriptorBufferInfo>& buffers)
        {
            auto write = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
            write.dstSet = set;
            write.dstBinding = 0;
            write.descriptorCount = uint32_t(buffers.size());
            write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            write.pBufferInfo = buffers.data();
            return write;
        }
    }

    void RenderContext::ResetTextureSet()
    {
        if (!device)
            return;
        device->WaitIdle();
        device->textureset.clear();
        std::vector<VkDescriptorSet> sets;
        if (const auto& copies = device->framecopies)
            for (int slot = 0; slot < copies->CountSlots(); ++slot)
                sets.push_back(copies->GetSet(slot));
        else if (device->descriptorset)
            sets.push_back(device->descriptorset);
        if (!sets.empty())
            WriteGlobalSets(sets, true);
    }

    void RenderContext::UpdateDescriptors(VkDescriptorSet set, bool waitidle)
    {
        WriteGlobalSets({set}, waitidle);
    }

    void RenderContext::WriteSharedBuffers(VkDescriptorSet set)
    {
        const std::vector<VkDescriptorBufferInfo> buffers = DescribeSharedBuffers(*device, set);
        const VkWriteDescriptorSet write = SharedBufferWrite(set, buffers);
        vkUpdateDescriptorSets(device->device, 1, &write, 0, nullptr);
    }

    void RenderContext::WriteGlobalSets(const std::vector<VkDescriptorSet>& sets, bool waitidle)
    {
        GPUDevice& gpu = *device;
        const VkDescriptorType sampled = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        const ArrayWrite arrays[] = {
            {6, sampled, uint32_t(gpu.settings.textures2d), BindlessKind::Texture2D, gpu.defaulttexture2d, TEST_NONE, ASSERT_ONE_LAYER, ElementView::Main, true},
            {7, sampled, uint32_t(gpu.settings.texturescube), BindlessKind::TextureCube, gpu.defaulttexturecube, TEST_NONE, ASSERT_NONE, ElementView::Main, true},
            {8, sampled, uint32_t(gpu.settings.shadowmaps2d), BindlessKind::ShadowMap2D, gpu.defaultshadowmap2d, TEST_NONE, ASSERT_NOT_RGBA8, ElementView::Main, true},
            {9, sampled, IntegerTextureCount, BindlessKind::TextureInt, gpu.defaulttextureint, TEST_NOT_TARGET, ASSERT_NONE, ElementView::Main, true},
            {10, sampled, UnsignedTextureCount, BindlessKind::TextureUint, gpu.defaulttextureuint, TEST_NOT_TARGET, ASSERT_NONE, ElementView::Main, true},
            {12, sampled, CubeShadowMapCount, BindlessKind::ShadowMapCube, gpu.defaultshadowmapcube, TEST_NONE, ASSERT_NOT_RGBA8, ElementView::Main, true},
            {11, sampled, VolumeTextureCount, BindlessKind::Texture3D, gpu.defaulttexture3d, TEST_NONE, ASSERT_NONE, ElementView::Main, true},
            {13, sampled, StorageTexture2DCount, BindlessKind::Texture2D, gpu.defaultstoragetexture2d, TEST_STORAGE, ASSERT_NONE, ElementView::Main, true},
            {14, sampled, StorageTexture3DCount, BindlessKind::Texture3D, gpu.defaultstoragetexture3d, TEST_STORAGE | TEST_COMPLETE, ASSERT_NONE, ElementView::Level0, true},
            {15, sampled, StorageTextureCubeCount, BindlessKind::TextureCube, gpu.defaultstoragetexturecube, TEST_NONE, ASSERT_NONE, ElementView::Array, true},
            {16, storage, StorageTexture2DCount, BindlessKind::Texture2D, gpu.defaultstoragetexture2d, TEST_STORAGE, ASSERT_NONE, ElementView::Levels, true},
            {17, storage, StorageTexture3DCount, BindlessKind::Texture3D, gpu.defaultstoragetexture3d, TEST_STORAGE, ASSERT_NONE, ElementView::Levels, true},
            // No storage cube map takes a slot of its own yet: every element shows the default.
            {18, storage, StorageTextureCubeCount, BindlessKind::TextureCube, gpu.defaultstoragetexturecube, TEST_STORAGE, ASSERT_NONE, ElementView::Array, false},
            {19, sampled, MultisampleTextureCount, BindlessKind::Texture2DMultisample, gpu.defaulttexture2dms, TEST_NONE, ASSERT_NONE, ElementView::Main, true},
        };

        // The set holds no texture yet: every texture it is to hold is one this write names.
        Assert(gpu.textureset.empty());
        std::deque<std::vector<VkDescriptorImageInfo>> elements;
        std::deque<std::vector<VkDescriptorBufferInfo>> buffers;
        std::vector<VkWriteDescriptorSet> writes;
        for (VkDescriptorSet set : sets)
            writes.push_back(SharedBufferWrite(set, buffers.emplace_back(DescribeSharedBuffers(gpu, set))));

        for (const ArrayWrite& array : arrays)
        {
            auto& table = gpu.bindless->GetTable(array.kind);
            std::vector<VkDescriptorImageInfo>& infos = elements.emplace_back();
            infos.reserve(array.count);
            auto describe = [&](const std::shared_ptr<RenderTexture>& texture, int level) {
                const RenderTextureCore& core = *texture->GetCore();
                if (array.assertions & ASSERT_ONE_LAYER)
                    Assert(texture->CountFaces() == 1);
                if (array.assertions & ASSERT_NOT_RGBA8)
                    Assert(int(texture->GetFormat()) != VK_FORMAT_R8G8B8A8_UNORM);
                VkImageView view = core.view;
                if (array.view == ElementView::Array)
                    view = core.arrayview;
                else if (array.view == ElementView::Level0 || array.view == ElementView::Levels)
                    view = LevelView(core, level);
                Assert(view != VK_NULL_HANDLE);
                const bool image = array.type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
                infos.push_back({image ? VK_NULL_HANDLE : core.sampler, view,
                                 image ? VK_IMAGE_LAYOUT_GENERAL : texture->GetRestLayout()});
            };
            while (infos.size() < array.count)
            {
                const size_t slot = infos.size();
                std::shared_ptr<RenderTexture> texture = array.takestables && slot < table.size() ? table[slot].lock()
                                                                                                   : nullptr;
                if (texture && !Passes(*texture, array.tests))
                    texture.reset();
                if (!texture)
                {
                    describe(array.fallback, 0);
                    gpu.textureset.push_back(array.fallback->GetCore());
                    continue;
                }
                gpu.textureset.push_back(texture->GetCore());
                // A storage texture's further levels own the slots after its first.
                const int levels = array.view == ElementView::Levels ? texture->CountMipmaps() : 1;
                for (int level = 0; level < levels && infos.size() < array.count; ++level)
                    describe(texture, level);
            }
            // Every set shows the same textures.
            for (VkDescriptorSet set : sets)
            {
                auto write = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
                write.dstSet = set;
                write.dstBinding = array.binding;
                write.descriptorCount = array.count;
                write.descriptorType = array.type;
                write.pImageInfo = infos.data();
                writes.push_back(write);
            }
        }
        if (waitidle)
            gpu.WaitIdle();
        vkUpdateDescriptorSets(gpu.device, uint32_t(writes.size()), writes.data(), 0, nullptr);
    }

    void RenderContext::RecordTransfers(GPUCommandBuffer& commands, const std::shared_ptr<GPUCommandBuffer>& shared)
    {
        // The per-frame buffers reach the frame through its slot's copies, written by the host before submission.
        const FrameSlotCopies* copies = device->framecopies.get();
        if (copies)
        {
            const bool replaced = device->framecopies->BeginFrame();
            device->descriptorset = copies->GetSet(copies->GetCurrentSlot());
            if (replaced)
                WriteSharedBuffers(device->descriptorset);
        }
        bool recorded = false;
        bool grown = false;
        for (size_t index = 0; index < device->buffers.size(); ++index)
        {
            const auto& buffer = device->buffers[index];
            if (!buffer || !buffer->GetMirror() || (copies && FrameSlotCopies::IsKept(index)))
                continue;
            const bool grows = buffer->GetSize() > buffer->GetAllocatedSize();
            if (!grows && buffer->dirtyregions.empty())
                continue;
            // A grown buffer replaces its Vulkan buffer, which frames in flight may still read; the whole mirror
            // goes up into the new one, so every record survives.
            if (grows)
                device->WaitIdle();
            grown = grown || grows;
            commands.UploadBuffer(buffer);
            recorded = true;
        }
        bool firstuploads = false;
        if (!device->pendinguploads.empty() || !device->subrectuploads.empty() || !device->pendingmipmaps.empty())
        {
            firstuploads = device->RecordTextureWork(shared);
            recorded = true;
        }
        const bool fresh = ClearFreshTargets(commands);
        if (recorded)
            commands.MemoryBarrier();
        // Shaders see new buffers, textures uploaded for the first time, new render targets and new samplers only
        // through a rewritten global set. Texels streamed into a texture the set already shows need none of it, so
        // such a frame never waits for the device.
        const bool samplers = std::exchange(device->samplerschanged, false);
        if (grown || firstuploads || fresh || samplers)
            ResetTextureSet();
        if (currentworld)
            currentworld->RunHooks(RenderWorld::TransferHook, VkRenderer{device->device, device->instance, commands.GetHandle()},
                                   commands);
    }
}
