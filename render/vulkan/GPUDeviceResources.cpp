// The device's shared resources: bindless tables, shared buffers, the vertex layout, default textures, descriptor
// layouts, pipeline layouts and the pool, and the recording of queued texture work.

#include "render/vulkan/GPUDevice.h"

#include "core/Print.h"
#include "image/Pixmap.h"
#include "io/Buffer.h"
#include "render/vulkan/BindlessTables.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/StagedPixels.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        // 128 bytes is the smallest maxPushConstantsSize Vulkan lets a device report, so the range
        // in CreatePipelineLayouts fits without checking the limit.
        constexpr uint32_t PushConstantBytes = 128;

        // Repeats one four-byte texel through the buffer, so 1024 bytes come out as 256 equal
        // texels. A tail shorter than four bytes is left unwritten, which is why callers pass
        // multiples of four.
        std::shared_ptr<Buffer> FilledBuffer(uint64_t bytes, std::array<uint8_t, 4> texel)
        {
            auto buffer = CreateBuffer(bytes);
            for (uint64_t offset = 0; offset + 4 <= bytes; offset += 4)
                std::memcpy(buffer->Data() + offset, texel.data(), 4);
            return buffer;
        }

        // Turns the first texel into the clear colour that RecordTextureWork uses for multisampled
        // textures, reading one byte a channel. The bytes ff 00 ff ff become 1, 0, 1, 1 for a
        // normalised format and 255, 0, 255, 255 for an integer one.
        VkClearColorValue ClearColorOf(const RenderTexture& texture, const Buffer& pixels, uint64_t size)
        {
            VkClearColorValue color{};
            uint8_t bytes[4] = {0, 0, 0, 0};
            // Bounded by both the local array and the caller's size; channels with no byte behind
            // them stay zero. The cast only serves to reach Data(), and nothing is written through
            // it.
            std::memcpy(bytes, const_cast<Buffer&>(pixels).Data(), std::min<uint64_t>(4, size));
            const bool integer = RenderTexture::IsUnsignedIntegerFormat(texture.GetFormat()) ||
                                 RenderTexture::IsSignedIntegerFormat(texture.GetFormat());
            for (int channel = 0; channel < 4; ++channel)
            {
                // The unsigned member serves signed formats too: values of 0 to 255 have the same
                // bits in either member of the union.
                if (integer)
                    color.uint32[channel] = bytes[channel];
                else
                    color.float32[channel] = float(bytes[channel]) / 255.0f;
            }
            return color;
        }
    }

    // Sizes each bindless table by its kind; a kind without an entry keeps the zero it was
    // initialised with. The same settings and constants set the array lengths in
    // CreateDescriptorLayouts, so a count has to change in both places, or slots could be handed
    // out that the descriptor array does not have.
    void GPUDevice::CreateBindlessTables()
    {
        std::array<int, BindlessKindCount> sizes{};
        sizes[int(BindlessKind::Texture2D)] = settings.textures2d;
        sizes[int(BindlessKind::TextureCube)] = settings.texturescube;
        sizes[int(BindlessKind::ShadowMap2D)] = settings.shadowmaps2d;
        sizes[int(BindlessKind::TextureInt)] = IntegerTextureCount;
        sizes[int(BindlessKind::TextureUint)] = UnsignedTextureCount;
        sizes[int(BindlessKind::Texture2DMultisample)] = MultisampleTextureCount;
        sizes[int(BindlessKind::Texture3D)] = VolumeTextureCount;
        sizes[int(BindlessKind::ShadowMapCube)] = CubeShadowMapCount;
        bindless = std::make_shared<BindlessTables>(sizes);
    }

    // Allocates the shared buffers in index order and stops at the first failure. On false, the
    // buffers before the failing one remain allocated in the array and the later entries are
    // untouched, so the caller must treat the set as incomplete.
    bool GPUDevice::CreateSharedBuffers()
    {
        // The position in this list is the buffer's index, matched with the usages below. Counts
        // are widened to 64 bits before multiplying, since 48 bytes times 100 million vertices
        // would not fit in 32. With the default settings the material buffers take 544 x 256 =
        // 139264 bytes each and the vertex buffer 48000000.
        const uint64_t sizes[SharedBufferCount] = {131072,
                                                   4194304,
                                                   544ull * uint64_t(settings.materialcount),
                                                   65536,
                                                   512ull * uint64_t(settings.instancecount),
                                                   544ull * uint64_t(settings.materialcount),
                                                   16384,
                                                   48ull * uint64_t(settings.vertexcount),
                                                   400000};
        // Vulkan fixes a buffer's usage when it is created, so a new way of using one of these
        // buffers needs its bit added here, at the same index as its size.
        const VkBufferUsageFlags usages[SharedBufferCount] = {0x22, 0x23, 0x23, 0x22, 0x22, 0x23, 0x102, 0xa3, 0x63};
        auto self = std::static_pointer_cast<GPUDevice>(SharedFromThis());
        for (int index = 0; index < SharedBufferCount; ++index)
        {
            buffers[index] = std::make_shared<GPUBuffer>(self, true);
            if (!buffers[index]->Allocate(sizes[index], usages[index], GPU_MEMORY_GPU_ONLY))
                return false;
        }
        return true;
    }

    // Describes the one interleaved vertex format: two 16-byte vectors and four 4-byte attributes,
    // 48 bytes together. That stride is also the factor that sizes the vertex buffer in
    // CreateSharedBuffers, so the two change together.
    void GPUDevice::CreateVertexLayout()
    {
        vertexbindings = {0, 48, VK_VERTEX_INPUT_RATE_VERTEX};
        // Each entry gives location, binding, format and byte offset. The last attribute starts at
        // 44 and is four bytes long, ending exactly on the stride of 48.
        vertexattributes = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},  {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
                            {2, 0, VK_FORMAT_R8G8B8A8_SNORM, 32},      {3, 0, VK_FORMAT_R8G8B8A8_UINT, 36},
                            {4, 0, VK_FORMAT_R8G8B8A8_UNORM, 40},      {5, 0, VK_FORMAT_R8G8B8A8_SNORM, 44}};
        vertexinputstate = VkStruct<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        vertexinputstate.vertexBindingDescriptionCount = 1;
        // The state keeps pointers into the device's own members rather than copies. Resizing
        // vertexattributes after this point could move its storage and leave
        // pVertexAttributeDescriptions dangling for later pipeline creation.
        vertexinputstate.pVertexBindingDescriptions = &vertexbindings;
        vertexinputstate.vertexAttributeDescriptionCount = uint32_t(vertexattributes.size());
        vertexinputstate.pVertexAttributeDescriptions = vertexattributes.data();
    }

    // Makes the fallback textures and gives each layer its pixels through SetPixels. Each member
    // is assigned only after its texture has initialised and received its pixels.
    void GPUDevice::CreateDefaultTextures()
    {
        const auto magenta = FilledBuffer(1024, {0xff, 0x00, 0xff, 0xff});
        const auto zeros = FilledBuffer(512, {0, 0, 0, 0});
        // 64 bytes are sixteen four-byte texels, which covers the 4 x 4 x 1 size of the two volume
        // entries.
        const auto volume = FilledBuffer(64, {0xff, 0x00, 0x80, 0xff});
        struct Default
        {
            std::shared_ptr<RenderTexture>* member;
            TextureType type;
            int format;
            int size;
            int samples;
            int layers;
            int flags;
            TextureFilter filter;
            std::shared_ptr<Buffer> pixels;
        };
        const int S = DefaultTextureSize;
        const TextureFilter linear = TEXTURE_LINEAR_FILTER, nearest = TEXTURE_NEAREST;
        // Columns follow the field order of Default. Cubes carry six layers so that the loop below
        // fills each face, and the entry with two samples gets its pixels as a clear colour when
        // the work is recorded.
        const Default defaults[] = {
            {&defaulttexture2d, TEXTURE_2D, 37, S, 0, 1, 0, linear, magenta},
            {&defaultstoragetexture2d, TEXTURE_2D, 37, S, 0, 1, 0x40, linear, magenta},
            {&defaulttexture2dms, TEXTURE_2D, 37, S, 2, 1, 0, linear, magenta},
            {&defaulttexturecube, TEXTURE_CUBE, 37, S, 0, 6, 0, linear, magenta},
            {&defaultshadowmap2d, TEXTURE_2D, 124, S, 0, 1, 0x3d, nearest, zeros},
            {&defaulttextureint, TEXTURE_2D, 99, S, 0, 1, 0, nearest, magenta},
            {&defaulttextureuint, TEXTURE_2D, 98, S, 0, 1, 0, nearest, magenta},
            {&defaultshadowmapcube, TEXTURE_CUBE, 124, S, 0, 6, 0x3d, nearest, zeros},
            {&defaultstoragetexturecube, TEXTURE_CUBE, 37, S, 0, 6, 0x40, nearest, magenta},
            {&defaulttexture3d, TEXTURE_3D, 37, 4, 0, 1, 0, nearest, volume},
            {&defaultstoragetexture3d, TEXTURE_3D, 37, 4, 0, 1, 0x40, nearest, volume},
        };
        for (const Default& entry : defaults)
        {
            auto texture = std::make_shared<RenderTexture>();
            if (!texture->Initialize(entry.type, TextureFormat(entry.format), entry.size, entry.size, 1,
                                     entry.samples, false, entry.layers, TextureFlags(entry.flags), entry.filter, 0))
                RuntimeError("The GPU cannot make the default textures.");
            for (int layer = 0; layer < entry.layers; ++layer)
                texture->SetPixels(entry.pixels, 0, layer);
            *entry.member = texture;
        }
    }

    // Builds the set layout the shaders index into: bindings 0 to 5 are single storage buffers, 6
    // to 19 are texture arrays. Both layouts come from the same description, so an edit here
    // reaches both. Binding numbers and types must agree with the shaders, and the totals with
    // DescriptorPoolSizes.
    void GPUDevice::CreateDescriptorLayouts()
    {
        struct Binding
        {
            uint32_t binding;
            VkDescriptorType type;
            uint32_t count;
        };
        const VkDescriptorType sampled = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        std::vector<Binding> table;
        for (uint32_t binding = 0; binding < 6; ++binding)
            table.push_back({binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1});
        // Vulkan goes by the binding number, not the position, so 12 standing before 11 has no
        // effect. Bindings 13 to 15 are sampled arrays with the same lengths as the storage arrays
        // 16 to 18.
        const std::vector<Binding> arrays = {
            {6, sampled, uint32_t(settings.textures2d)},
            {7, sampled, uint32_t(settings.texturescube)},
            {8, sampled, uint32_t(settings.shadowmaps2d)},
            {9, sampled, IntegerTextureCount},
            {10, sampled, UnsignedTextureCount},
            {12, sampled, CubeShadowMapCount},
            {11, sampled, VolumeTextureCount},
            {13, sampled, StorageTexture2DCount},
            {14, sampled, StorageTexture3DCount},
            {15, sampled, StorageTextureCubeCount},
            {16, storage, StorageTexture2DCount},
            {17, storage, StorageTexture3DCount},
            {18, storage, StorageTextureCubeCount},
            {19, sampled, MultisampleTextureCount},
        };
        table.insert(table.end(), arrays.begin(), arrays.end());
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        for (const Binding& entry : table)
            bindings.push_back({entry.binding, entry.type, entry.count, VK_SHADER_STAGE_ALL, nullptr});
        auto info = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
        info.bindingCount = uint32_t(bindings.size());
        info.pBindings = bindings.data();
        // The create call reads the bindings during the call only, so the local vector may go
        // afterwards.
        CheckVkResult(vkCreateDescriptorSetLayout(device, &info, nullptr, &descriptorsetlayout));
        CheckVkResult(vkCreateDescriptorSetLayout(device, &info, nullptr, &descriptorsetlayout2));
    }

    // Makes one pipeline layout for each set layout, differing only in the set they point at.
    // CreateDescriptorLayouts has to run first, because the handles it fills are read here.
    void GPUDevice::CreatePipelineLayouts()
    {
        const VkPushConstantRange range{VK_SHADER_STAGE_ALL, 0, PushConstantBytes};
        auto info = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        info.setLayoutCount = 1;
        info.pushConstantRangeCount = 1;
        info.pPushConstantRanges = &range;
        info.pSetLayouts = &descriptorsetlayout;
        CheckVkResult(vkCreatePipelineLayout(device, &info, nullptr, &pipelinelayout));
        info.pSetLayouts = &descriptorsetlayout2;
        CheckVkResult(vkCreatePipelineLayout(device, &info, nullptr, &pipelinelayout2));
    }

    // A binding added to CreateDescriptorLayouts has to be counted here as well, otherwise the
    // pool can run out of that type before DescriptorSetCount sets have been allocated.
    std::vector<VkDescriptorPoolSize> GPUDevice::DescriptorPoolSizes() const
    {
        // A set holds six storage buffers; the pool reserves nine a set, the three the shared buffers beyond the
        // sixth could take. Samplers and storage images: what one set of the layout holds, so every one of the
        // pool's sets can be allocated.
        return {
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, uint32_t(SharedBufferCount) * DescriptorSetCount},
            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, CountSampledDescriptors(settings) * DescriptorSetCount},
            {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, StorageImageDescriptors * DescriptorSetCount},
        };
    }

    void GPUDevice::CreateDescriptorPool()
    {
        const std::vector<VkDescriptorPoolSize> sizes = DescriptorPoolSizes();
        auto info = VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
        // Without this flag sets could only be given back all at once by resetting the pool; with
        // it they can be freed one at a time.
        info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        info.maxSets = DescriptorSetCount;
        info.poolSizeCount = uint32_t(sizes.size());
        info.pPoolSizes = sizes.data();
        CheckVkResult(vkCreateDescriptorPool(device, &info, nullptr, &descriptorpool));
    }

    // Decides between the two upload paths of RecordTextureWork. Ordinary buffers, and staged
    // pixels that came from a different pool than this device's, give null and take the path that
    // starts from the CPU bytes.
    std::shared_ptr<StagedPixels> GPUDevice::StagedHere(const std::shared_ptr<Buffer>& pixels) const
    {
        auto staged = std::dynamic_pointer_cast<StagedPixels>(pixels);
        return staged && staged->IsFrom(*stagingpool) ? staged : nullptr;
    }

    // Makes a CPU-visible buffer for staging pixels. A buffer that cannot be allocated, or that
    // has no mapped address to write through, is dropped and null is returned;
    // ReplenishStagingPool passes that null on to the pool.
    std::shared_ptr<GPUBuffer> GPUDevice::MakeStagingBuffer(uint64_t bytes)
    {
        auto buffer = std::make_shared<GPUBuffer>(std::static_pointer_cast<GPUDevice>(SharedFromThis()), false);
        if (!buffer->Allocate(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              GPU_MEMORY_CPU_ONLY) ||
            !buffer->GetMappedData())
            return nullptr;
        return buffer;
    }

    // Makes one new buffer for each size the pool reports as missed, so that a later request of
    // that size can find one.
    void GPUDevice::ReplenishStagingPool()
    {
        for (const uint64_t bytes : stagingpool->TakeMisses())
            stagingpool->Give(MakeStagingBuffer(bytes));
    }

    // Records the queued texture work in a fixed order: whole levels, then sub-rectangles, then
    // mipmaps, which depend on both. Returns true if MarkUploaded answered true for at least one
    // texture written here. The work is only recorded, so the caller still has to end and submit
    // the command buffer.
    bool GPUDevice::RecordTextureWork(const std::shared_ptr<GPUCommandBuffer>& commandbuffer)
    {
        // Swapping the queue out first leaves the member empty, so a texture queued from here on
        // belongs to the next call. The written set starts as a copy because the sub-rectangles
        // below add to it.
        auto uploads = std::exchange(pendinguploads, {});
        std::set<std::shared_ptr<RenderTexture>> written = uploads;
        for (const auto& texture : uploads)
        {
            for (auto& [level, layers] : texture->TakePendingPixels())
                for (auto& [layer, pixels] : layers)
                {
                    // The smaller size wins: an oversized buffer is cut to what the level holds,
                    // and a short one is not read past its end.
                    const uint64_t bytes = std::min(pixels->GetSize(), texture->GetMipmapDataSize(level));
                    // Multisampled images cannot be copied into: they take the first texel as a clear colour.
                    if (texture->GetSamples() > 1)
                        commandbuffer->ClearColor(texture, ClearColorOf(*texture, *pixels, bytes));
                    else if (const auto staged = StagedHere(pixels))
                    {
                        commandbuffer->UploadStaged(texture, staged->GetStagingBuffer(), bytes, level, layer,
                                                    iVec3(0, 0, 0), iVec3(0, 0, 0));
                        // Relaxed order is enough for a plain counter, since no other data is
                        // published through it.
                        stageduploads.fetch_add(1, std::memory_order_relaxed);
                    }
                    else
                        commandbuffer->UploadTexture(texture, pixels->Data(), bytes, level, layer, iVec3(0, 0, 0),
                                                     iVec3(0, 0, 0));
                    // Staged pixels give their buffer back when this goes, after the GPU is done with the copy.
                    commandbuffer->AddResource(pixels);
                }
        }
        // Sub-rectangles are handed over after the whole levels, which keeps full pixels queued
        // for the same level from being laid over a newer patch.
        for (SubRectUpload& upload : std::exchange(subrectuploads, {}))
        {
            written.insert(upload.texture);
            // Source rows are rowlength texels apart, so the size counts whole rows rather than
            // the patch's width. A 64 x 32 patch from rows of 256 four-byte texels needs 256 x 32
            // x 4 = 32768 bytes, although it changes only 8192 in the image.
            const uint64_t needed = GetTextureDataSize(uint64_t(upload.rowlength), uint64_t(upload.extent.y), 1,
                                                       upload.texture->GetFormat());
            Assert(upload.pixels != nullptr && upload.pixels->GetSize() >= needed);
            commandbuffer->UploadTexture(upload.texture, upload.pixels->Data(), needed, upload.level, upload.layer,
                                         upload.offset, upload.extent, upload.rowlength);
        }
        // The blits below read level 0 from the image itself, so its new pixels have to be
        // recorded before them.
        commandbuffer->RecordUploads();

        for (const auto& texture : std::exchange(pendingmipmaps, {}))
        {
            const std::set<int> faces = texture->TakeMipmapFaces();
            // With fewer than two levels there is nothing below the base to fill; the faces have
            // already been taken by then.
            if (texture->CountMipmaps() < 2)
                continue;
            switch (texture->GetMipmapMethod())
            {
            case MipmapMethod::BlitLinear:
            case MipmapMethod::BlitNearest:
                for (int face : faces)
                    commandbuffer->GenerateMipmaps(texture, face, 1);
                break;
            case MipmapMethod::Cpu:
                for (int face : faces)
                {
                    const auto base = texture->GetBasePixels(face);
                    // A face without base pixels on the CPU is skipped, and so are volumes,
                    // because the chain is built from a flat width by height pixmap.
                    if (!base || texture->GetType() == TEXTURE_3D)
                        continue;
                    const int width = texture->GetMipmapWidth(0);
                    const int height = texture->GetMipmapHeight(0);
                    // BuildMipchain works on a copy, so the texture's base pixels stay as they
                    // are. The base must hold at least a full level 0, since that many bytes are
                    // read from it.
                    auto pixels = CreateBuffer(texture->GetMipmapDataSize(0));
                    std::memcpy(pixels->Data(), base->Data(), pixels->GetSize());
                    auto chain = CreatePixmap(width, height, texture->GetFormat(), pixels)->BuildMipchain();
                    // Level 0 is already in place, so copying starts at 1 and ends at the shorter
                    // of the two chains: a texture with five levels and a chain of nine receives
                    // levels 1 to 4.
                    for (int level = 1; level < texture->CountMipmaps() && level < int(chain.size()); ++level)
                        commandbuffer->UploadTexture(texture, chain[size_t(level)]->pixels->Data(),
                                                     chain[size_t(level)]->pixels->GetSize(), level, face,
                                                     iVec3(0, 0, 0), iVec3(0, 0, 0));
                }
                // The levels queued in this case came after the earlier RecordUploads, so they
                // need a call of their own.
                commandbuffer->RecordUploads();
                break;
            case MipmapMethod::None:
                break;
            }
        }
        // After this frame's own staging, so the new buffers are idle for the main thread's next pixels.
        ReplenishStagingPool();
        bool first = false;
        // The call stands on the left of the || on purpose: the other way round, the first true
        // would short-circuit and leave the remaining textures unmarked.
        for (const auto& texture : written)
            first = texture->MarkUploaded() || first;
        return first;
    }

    // Submits one command buffer and blocks until the GPU has finished it, so on return its
    // results can be read and its resources let go. It stalls the calling thread for the whole
    // run, with no time limit.
    void GPUDevice::SubmitAndWait(const std::shared_ptr<GPUCommandBuffer>& commandbuffer)
    {
        auto bufferinfo = VkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
        bufferinfo.commandBuffer = commandbuffer->GetHandle();
        auto submit = VkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
        submit.commandBufferInfoCount = 1;
        submit.pCommandBufferInfos = &bufferinfo;
        auto fenceinfo = VkStruct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        VkFence fence = VK_NULL_HANDLE;
        CheckVkResult(vkCreateFence(device, &fenceinfo, nullptr, &fence));
        const VkResult submitted = vkQueueSubmit2(graphicsqueue, 1, &submit, fence);
        // A failed submit never signals the fence, and waiting on it without a limit would hang,
        // so the submit's own error is carried forward instead.
        const VkResult waited = submitted == VK_SUCCESS ? vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX)
                                                        : submitted;
        // The fence goes before the result is checked, so an error raised by the check does not
        // leave it behind.
        vkDestroyFence(device, fence, nullptr);
        CheckVkResult(waited);
        // Resetting is allowed only now that the fence has shown the commands are no longer
        // pending.
        commandbuffer->Reset();
        RaiseValidationMessages();
    }

    // Carries out the queued texture work at once in a command buffer of its own. What
    // RecordTextureWork returns is dropped here, so a caller that needs to know about first
    // uploads must record the work itself.
    void GPUDevice::FlushTextureWork()
    {
        auto commandbuffer = std::make_shared<GPUCommandBuffer>(commandpool);
        commandbuffer->Begin();
        RecordTextureWork(commandbuffer);
        commandbuffer->End();
        SubmitAndWait(commandbuffer);
    }

    // Copies one level of one layer back to the CPU and waits for it. Queued uploads are not
    // recorded here; call FlushTextureWork first if they should show in the result.
    std::vector<uint8_t> GPUDevice::ReadTexture(const std::shared_ptr<RenderTexture>& texture, int level, int layer)
    {
        const uint64_t bytes = texture->GetMipmapDataSize(level);
        auto readback = std::make_shared<GPUBuffer>(std::static_pointer_cast<GPUDevice>(SharedFromThis()), false);
        if (!readback->Allocate(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPU_MEMORY_GPU_TO_CPU))
            RuntimeError("Failed to allocate a read-back buffer.");
        auto commandbuffer = std::make_shared<GPUCommandBuffer>(commandpool);
        commandbuffer->Begin();
        commandbuffer->CopyTextureToBuffer(texture, level, layer, readback);
        commandbuffer->End();
        SubmitAndWait(commandbuffer);
        // Memory for GPU_MEMORY_GPU_TO_CPU need not be coherent, so the CPU's view is refreshed
        // after the wait and before the first read. The bytes are then copied out, because the
        // buffer goes away on return.
        readback->InvalidateMapped(0, bytes);
        const auto* data = static_cast<const uint8_t*>(readback->GetMappedData());
        return std::vector<uint8_t>(data, data + bytes);
    }
}
