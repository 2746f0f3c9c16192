/*
 * Records transfers, clears and barriers into one Vulkan command buffer. Textures and buffers
 * carry the stage and access of their last use, and textures a layout for each level and layer;
 * the transition and barrier methods compare these with the next use, record a barrier where one
 * is needed and store the new state. That state advances while recording, so command buffers have
 * to be submitted in the order they were recorded. Texture uploads are queued first and become
 * commands in RecordUploads. Begin comes before recording and End after it; objects handed to
 * AddResource stay referenced until Reset or Release.
 */
#include "render/vulkan/GPUCommandBuffer.h"

#include "core/Print.h"
#include "image/TextureFormat.h"
#include "io/Buffer.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandPool.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        // Accesses that count as writes when barriers are chosen. A bit left out of this mask is
        // treated as a read, so a later read in the same layout would get no barrier after it; a
        // new kind of write access has to be added here first.
        constexpr VkAccessFlags2 WriteAccesses =
            VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
            VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT |
            VK_ACCESS_2_HOST_WRITE_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;

        bool Writes(VkAccessFlags2 access)
        {
            return (access & WriteAccesses) != 0;
        }

        VkOffset3D Offset(const iVec3& value)
        {
            return {value.x, value.y, value.z};
        }

        // Vulkan does not accept a zero extent in a copy, so each axis is raised to at least 1:
        // (256, 128, 0) becomes 256 x 128 x 1.
        VkExtent3D Extent(const iVec3& value)
        {
            return {uint32_t(std::max(value.x, 1)), uint32_t(std::max(value.y, 1)), uint32_t(std::max(value.z, 1))};
        }

        bool StartsBefore(const VkBufferCopy& a, const VkBufferCopy& b)
        {
            return a.dstOffset < b.dstOffset;
        }

        // Orders ranges by where they start in linear time: a least-significant-digit radix sort over the bytes of
        // the offsets that differ (marking coalesces ranges in order already, so this runs for scattered writes).
        void SortByStart(std::vector<VkBufferCopy>& ranges)
        {
            // The OR of all offsets has its top bit where the largest offset has it, which bounds
            // the number of passes: with 0x12345 the loop runs for shifts 0, 8 and 16 and then
            // stops.
            uint64_t highest = 0;
            for (const VkBufferCopy& range : ranges)
                highest |= range.dstOffset;
            std::vector<VkBufferCopy> scratch(ranges.size());
            for (int shift = 0; shift < 64 && (highest >> shift) != 0; shift += 8)
            {
                // Counts are stored one slot above their digit, so after the running sum starts[d]
                // is the first output index for digit d. For digits 2, 0, 2 the sums give
                // starts[0] = 0 and starts[2] = 1: the 0 goes to index 0 and the two 2s to indexes
                // 1 and 2.
                std::array<size_t, 257> starts{};
                for (const VkBufferCopy& range : ranges)
                    ++starts[((range.dstOffset >> shift) & 0xFFu) + 1];
                for (size_t digit = 1; digit < starts.size(); ++digit)
                    starts[digit] += starts[digit - 1];
                // Ranges are placed in input order, so equal digits keep the order of the pass
                // before. The sort depends on this: without it a pass over a higher byte would
                // undo the work on the lower ones.
                for (const VkBufferCopy& range : ranges)
                    scratch[starts[(range.dstOffset >> shift) & 0xFFu]++] = range;
                ranges.swap(scratch);
            }
        }

        // Transfers name the texture's copy aspect, whereas ImageBarrier uses its aspect mask. The
        // two can differ because a copy between a buffer and an image may name just one aspect,
        // even for a depth-stencil format.
        VkImageSubresourceLayers Layers(const RenderTexture& texture, int mip, int firstlayer, int layercount)
        {
            return {texture.GetCopyAspect(), uint32_t(mip), uint32_t(firstlayer), uint32_t(layercount)};
        }

        // The layout a sub-resource goes back to after a transfer: where it was, or its rest layout when it had
        // none yet.
        VkImageLayout Settled(const RenderTexture& texture, VkImageLayout previous)
        {
            return previous == VK_IMAGE_LAYOUT_UNDEFINED ? texture.GetRestLayout() : previous;
        }
    }

    GPUCommandBuffer::GPUCommandBuffer(std::shared_ptr<GPUCommandPool> pool, int level, int uploadoption)
        : level(level), pool(std::move(pool))
    {
        auto info = VkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        // The pool parameter has been moved into the member by now, so the constructor body has to
        // go through this->pool.
        info.commandPool = this->pool->pool;
        info.level = level == 0 ? VK_COMMAND_BUFFER_LEVEL_PRIMARY : VK_COMMAND_BUFFER_LEVEL_SECONDARY;
        info.commandBufferCount = 1;
        CheckVkResult(vkAllocateCommandBuffers(this->pool->device->device, &info, &commandbuffer));
        if (uploadoption == 1)
            for (auto& buffer : uploadbuffers)
            {
                buffer = std::make_shared<GPUBuffer>(this->pool->device, false);
                buffer->Allocate(16384, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, GPU_MEMORY_CPU_ONLY);
            }
    }

    GPUCommandBuffer::~GPUCommandBuffer()
    {
        Release();
    }

    void GPUCommandBuffer::Begin()
    {
        Assert(commandbuffer != VK_NULL_HANDLE);
        auto info = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        auto inheritance = VkStruct<VkCommandBufferInheritanceInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO);
        // Vulkan requires inheritance info for a secondary command buffer. The continue flag says
        // that it runs entirely inside a render pass begun by the primary one.
        if (level != 0)
        {
            info.flags = VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
            info.pInheritanceInfo = &inheritance;
        }
        CheckVkResult(vkBeginCommandBuffer(commandbuffer, &info));
        recorded = true;
    }

    void GPUCommandBuffer::End()
    {
        Assert(vkEndCommandBuffer(commandbuffer) == VK_SUCCESS);
        pool->device->RaiseValidationMessages();
    }

    // Call this when the GPU has finished with the command buffer. Vulkan forbids resetting one
    // that is pending, and the references dropped here may be the last ones to objects its
    // commands use.
    void GPUCommandBuffer::Reset()
    {
        recorded = false;
        Assert(commandbuffer != VK_NULL_HANDLE);
        vkResetCommandBuffer(commandbuffer, 0);
        resources.clear();
        // Staging buffers go back to the device's pool, where TakeStagingBuffer looks first. Their
        // memory may be overwritten by the next upload, which is another reason to wait for the
        // GPU before a reset.
        for (auto& staging : stagingbuffers)
            pool->device->stagingpool->Give(std::move(staging));
        stagingbuffers.clear();
    }

    // Unlike Reset, this drops the staging buffers instead of returning them to the pool, and
    // gives up the command buffer itself. The handle is nulled after the free, so the destructor
    // can run this again after an explicit Release without freeing twice.
    void GPUCommandBuffer::Release()
    {
        resources.clear();
        stagingbuffers.clear();
        uploads.clear();
        // A pool the device's teardown destroyed took its buffers with it.
        if (commandbuffer && pool->pool)
            vkFreeCommandBuffers(pool->device->device, pool->pool, 1, &commandbuffer);
        commandbuffer = VK_NULL_HANDLE;
        released = true;
    }

    // Holds a reference so that the object outlives the commands that use it. Null is ignored, and
    // an object added twice is held twice, which costs a slot in the list and nothing else.
    void GPUCommandBuffer::AddResource(std::shared_ptr<Object> object)
    {
        if (object)
            resources.push_back(std::move(object));
    }

    void GPUCommandBuffer::ImageBarrier(const std::shared_ptr<RenderTexture>& texture, VkImageLayout oldlayout,
                                        VkImageLayout newlayout, VkPipelineStageFlags2 srcstage,
                                        VkAccessFlags2 srcaccess, VkPipelineStageFlags2 dststage,
                                        VkAccessFlags2 dstaccess, int mip, int mipcount, int firstlayer,
                                        int layercount)
    {
        auto barrier = VkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
        barrier.srcStageMask = srcstage ? srcstage : VK_PIPELINE_STAGE_2_NONE;
        // Only writes need making available; a read before a write needs the execution dependency alone.
        barrier.srcAccessMask = srcaccess & WriteAccesses;
        barrier.dstStageMask = dststage;
        barrier.dstAccessMask = dstaccess;
        barrier.oldLayout = oldlayout;
        barrier.newLayout = newlayout;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->GetImage();
        barrier.subresourceRange = {VkImageAspectFlags(texture->GetAspectMask()), uint32_t(mip), uint32_t(mipcount),
                                    uint32_t(firstlayer), uint32_t(layercount)};
        // A batched barrier is held back, although TransitionLayout stores the new layout at once.
        // Until FlushBatchedBarriers runs, the tracked state is ahead of the commands, so nothing
        // that relies on the new layout may be recorded in between.
        if (batching)
        {
            batchedbarriers.push_back(barrier);
            return;
        }
        auto dependency = VkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
        dependency.imageMemoryBarrierCount = 1;
        dependency.pImageMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(commandbuffer, &dependency);
    }

    void GPUCommandBuffer::FlushBatchedBarriers()
    {
        // Batching ends even when no barrier was collected; otherwise the next barrier from
        // unrelated code would be held back instead of recorded.
        batching = false;
        if (batchedbarriers.empty())
            return;
        auto dependency = VkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
        dependency.imageMemoryBarrierCount = uint32_t(batchedbarriers.size());
        dependency.pImageMemoryBarriers = batchedbarriers.data();
        vkCmdPipelineBarrier2(commandbuffer, &dependency);
        batchedbarriers.clear();
    }

    // Brings a run of layers of one mip level into a layout for the given use and remembers that
    // use for the next call. Callers state the coming use and do not need to know the previous
    // one. The texture is kept alive by this call as well.
    void GPUCommandBuffer::TransitionLayout(const std::shared_ptr<RenderTexture>& texture, VkImageLayout newlayout,
                                            VkPipelineStageFlags2 stage, VkAccessFlags2 access, int mip,
                                            int firstlayer, int layercount)
    {
        Assert(texture != nullptr);
        Assert(mip >= 0 && mip < texture->CountMipmaps());
        Assert(firstlayer >= 0 && layercount >= 1 && firstlayer + layercount <= texture->CountFaces());
        AddResource(texture);
        // Vulkan does not allow a transition to the undefined layout, so such a request just keeps
        // the texture referenced and leaves its state alone.
        if (newlayout == VK_IMAGE_LAYOUT_UNDEFINED)
            return;
        Assert(commandbuffer != VK_NULL_HANDLE);

        // One barrier covers the whole run and has a single old layout, so every layer must match
        // the first one. Layers in mixed layouts raise an error and have to be moved in separate
        // calls. Stages and accesses may differ; they are combined so that the barrier waits for
        // the last use of each layer.
        const VkImageLayout current = texture->GetLayout(mip, firstlayer);
        VkPipelineStageFlags2 laststage = 0;
        VkAccessFlags2 lastaccess = 0;
        for (int layer = firstlayer; layer < firstlayer + layercount; ++layer)
        {
            const SubresourceState& state = texture->GetState(mip, layer);
            if (state.layout != current)
                RuntimeError("Incorrect image layout.");
            laststage |= state.stage;
            lastaccess |= state.access;
        }

        // A barrier is needed for a layout change, after a write, or for a write that follows an
        // earlier use. A texture read by the fragment shader and now read by a compute shader in
        // the same layout meets none of these and gets no barrier; a compute write in that layout
        // would have to wait for the fragment read.
        const bool hazard = current != newlayout || Writes(lastaccess) || (Writes(access) && laststage != 0);
        if (hazard)
            ImageBarrier(texture, current, newlayout, laststage, lastaccess, stage, access, mip, 1, firstlayer,
                         layercount);
        for (int layer = firstlayer; layer < firstlayer + layercount; ++layer)
        {
            SubresourceState& state = texture->GetState(mip, layer);
            // Reads after reads need no barrier; the next writer waits for all of them.
            state = hazard ? SubresourceState{newlayout, stage, access}
                           : SubresourceState{newlayout, state.stage | stage, state.access | access};
        }
    }

    // The same hazard rule as for textures, without layouts and with one state for the whole
    // buffer: writes to two separate ranges still wait for each other. A buffer with no recorded
    // use (both fields 0) gets no barrier. Batching does not apply here; the barrier is recorded
    // at once.
    void GPUCommandBuffer::BufferBarrier(GPUBuffer& buffer, VkPipelineStageFlags2 stage, VkAccessFlags2 access)
    {
        const bool hazard = Writes(buffer.lastaccess) || (Writes(access) && buffer.laststage != 0);
        if (hazard)
        {
            auto barrier = VkStruct<VkBufferMemoryBarrier2>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2);
            barrier.srcStageMask = buffer.laststage;
            barrier.srcAccessMask = buffer.lastaccess & WriteAccesses;
            barrier.dstStageMask = stage;
            barrier.dstAccessMask = access;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = buffer.GetHandle();
            barrier.offset = 0;
            barrier.size = VK_WHOLE_SIZE;
            auto dependency = VkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
            dependency.bufferMemoryBarrierCount = 1;
            dependency.pBufferMemoryBarriers = &barrier;
            vkCmdPipelineBarrier2(commandbuffer, &dependency);
            buffer.laststage = stage;
            buffer.lastaccess = access;
        }
        else
        {
            buffer.laststage |= stage;
            buffer.lastaccess |= access;
        }
    }

    // Ends a transfer by going back to the earlier layout with a broad stage and access, since the
    // next user is not known here. The barrier also makes the transfer's writes available to that
    // user.
    void GPUCommandBuffer::ReturnAfterTransfer(const std::shared_ptr<RenderTexture>& texture, VkImageLayout previous,
                                               int mip, int firstlayer, int layercount)
    {
        TransitionLayout(texture, Settled(*texture, previous), AnyStage, AnyRead, mip, firstlayer, layercount);
    }

    // Fills each level from the one above it, so level 0 must hold its contents before the call.
    // With three levels the order is: blit 0 to 1, give back 0, blit 1 to 2, give back 1, and give
    // back 2 after the loop.
    void GPUCommandBuffer::GenerateMipmaps(const std::shared_ptr<RenderTexture>& texture, int firstlayer,
                                           int layercount)
    {
        AddResource(texture);
        Assert(texture->CountMipmaps() > 1);
        const MipmapMethod method = texture->GetMipmapMethod();
        Assert(method == MipmapMethod::BlitLinear || method == MipmapMethod::BlitNearest);
        const VkFilter filter = method == MipmapMethod::BlitLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
        const int levels = texture->CountMipmaps();
        // The layouts are noted before the first transition because TransitionLayout overwrites
        // them; read inside the loop, a level's layout would already be the transfer layout.
        std::vector<VkImageLayout> before(size_t(levels), VK_IMAGE_LAYOUT_UNDEFINED);
        for (int mip = 0; mip < levels; ++mip)
            before[size_t(mip)] = texture->GetLayout(mip, firstlayer);
        for (int mip = 1; mip < levels; ++mip)
        {
            // From the second round on, the source level was the destination of the blit before.
            // This transition is then also the barrier that lets the blit read what the last one
            // wrote.
            TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_BLIT_BIT,
                             VK_ACCESS_2_TRANSFER_READ_BIT, mip - 1, firstlayer, layercount);
            TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_BLIT_BIT,
                             VK_ACCESS_2_TRANSFER_WRITE_BIT, mip, firstlayer, layercount);
            VkImageBlit region{};
            region.srcSubresource = Layers(*texture, mip - 1, firstlayer, layercount);
            // Corner 0 of both boxes stays at zero from the initializer, so each blit spans the
            // full level, for example 256 x 256 scaled to 128 x 128.
            region.srcOffsets[1] = {texture->GetMipmapWidth(mip - 1), texture->GetMipmapHeight(mip - 1),
                                    texture->GetMipmapDepth(mip - 1)};
            region.dstSubresource = Layers(*texture, mip, firstlayer, layercount);
            region.dstOffsets[1] = {texture->GetMipmapWidth(mip), texture->GetMipmapHeight(mip),
                                    texture->GetMipmapDepth(mip)};
            vkCmdBlitImage(commandbuffer, texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, filter);
            ReturnAfterTransfer(texture, before[size_t(mip - 1)], mip - 1, firstlayer, layercount);
        }
        // The last level is a destination but not a source, so the loop does not give it back.
        ReturnAfterTransfer(texture, before[size_t(levels - 1)], levels - 1, firstlayer, layercount);
    }

    // Puts both textures into their transfer layouts and returns what EndImageTransfer needs to
    // undo that; each call needs its matching end after the command is recorded. The textures must
    // differ, because one sub-resource cannot be in the source and destination layouts at the same
    // time.
    GPUCommandBuffer::ImageTransfer GPUCommandBuffer::BeginImageTransfer(
        const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& destination,
        VkPipelineStageFlags2 stage, int mip, int firstlayer, int layercount)
    {
        AddResource(source);
        AddResource(destination);
        Assert(source != destination);
        // Built before the transitions so that it holds the layouts from before the transfer.
        // Reading the first layer is enough: TransitionLayout raises an error if the other layers
        // disagree.
        const ImageTransfer transfer{source,     destination, source->GetLayout(mip, firstlayer),
                                     destination->GetLayout(mip, firstlayer), mip, firstlayer, layercount};
        TransitionLayout(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, stage, VK_ACCESS_2_TRANSFER_READ_BIT, mip,
                         firstlayer, layercount);
        TransitionLayout(destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, stage, VK_ACCESS_2_TRANSFER_WRITE_BIT, mip,
                         firstlayer, layercount);
        return transfer;
    }

    void GPUCommandBuffer::EndImageTransfer(const ImageTransfer& transfer)
    {
        ReturnAfterTransfer(transfer.source, transfer.sourcelayout, transfer.mip, transfer.firstlayer,
                            transfer.layercount);
        ReturnAfterTransfer(transfer.destination, transfer.destinationlayout, transfer.mip, transfer.firstlayer,
                            transfer.layercount);
    }

    // The same level and layers are used on both sides; just the offsets may differ. The formats
    // must be equal because an image copy moves raw texels without converting them.
    void GPUCommandBuffer::CopyRegion(const std::shared_ptr<RenderTexture>& source,
                                      const std::shared_ptr<RenderTexture>& destination, int mip, int firstlayer,
                                      int layercount, iVec3 sourceoffset, iVec3 extent, iVec3 destinationoffset)
    {
        Assert(source->GetFormat() == destination->GetFormat());
        const ImageTransfer transfer =
            BeginImageTransfer(source, destination, VK_PIPELINE_STAGE_2_COPY_BIT, mip, firstlayer, layercount);
        VkImageCopy region{};
        region.srcSubresource = Layers(*source, mip, firstlayer, layercount);
        region.srcOffset = Offset(sourceoffset);
        region.dstSubresource = Layers(*destination, mip, firstlayer, layercount);
        region.dstOffset = Offset(destinationoffset);
        region.extent = Extent(extent);
        vkCmdCopyImage(commandbuffer, source->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       destination->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        EndImageTransfer(transfer);
    }

    void GPUCommandBuffer::Copy(const std::shared_ptr<RenderTexture>& source,
                                const std::shared_ptr<RenderTexture>& destination, int mip, int firstlayer,
                                int layercount)
    {
        // The extent comes from the source level, so the destination's level has to be at least
        // that large.
        const iVec3 extent(source->GetMipmapWidth(mip), source->GetMipmapHeight(mip), source->GetMipmapDepth(mip));
        CopyRegion(source, destination, mip, firstlayer, layercount, iVec3(0, 0, 0), extent, iVec3(0, 0, 0));
    }

    void GPUCommandBuffer::Blit(const std::shared_ptr<RenderTexture>& source,
                                const std::shared_ptr<RenderTexture>& destination, int mip, int firstlayer,
                                int layercount, iVec3 a, iVec3 b, iVec3 c)
    {
        // Formats are not compared as in CopyRegion, since a blit converts between them. The
        // nearest filter takes single texels and does not blend neighbours.
        const ImageTransfer transfer =
            BeginImageTransfer(source, destination, VK_PIPELINE_STAGE_2_BLIT_BIT, mip, firstlayer, layercount);
        VkImageBlit region{};
        region.srcSubresource = Layers(*source, mip, firstlayer, layercount);
        region.srcOffsets[0] = Offset(a);
        region.srcOffsets[1] = Offset(b);
        region.dstSubresource = Layers(*destination, mip, firstlayer, layercount);
        region.dstOffsets[0] = Offset(c);
        region.dstOffsets[1] = Offset(b);
        vkCmdBlitImage(commandbuffer, source->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       destination->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_NEAREST);
        EndImageTransfer(transfer);
    }

    // Works on level 0 and layer 0 alone. The asserts follow the rules of vkCmdResolveImage: a
    // multisampled source, a destination with one sample (a count of 0 or 1 passes here), equal
    // formats and colour data. Depth cannot be resolved with this command.
    void GPUCommandBuffer::Resolve(const std::shared_ptr<RenderTexture>& source,
                                   const std::shared_ptr<RenderTexture>& destination)
    {
        AddResource(source);
        AddResource(destination);
        Assert(source->GetSamples() > 1 && destination->GetSamples() < 2);
        Assert(source->GetFormat() == destination->GetFormat());
        Assert(source->GetAspectMask() == VK_IMAGE_ASPECT_COLOR_BIT);
        const VkImageLayout sourcelayout = source->GetLayout(0, 0);
        const VkImageLayout destinationlayout = destination->GetLayout(0, 0);
        TransitionLayout(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_RESOLVE_BIT,
                         VK_ACCESS_2_TRANSFER_READ_BIT, 0, 0, 1);
        TransitionLayout(destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_RESOLVE_BIT,
                         VK_ACCESS_2_TRANSFER_WRITE_BIT, 0, 0, 1);
        VkImageResolve region{};
        region.srcSubresource = Layers(*source, 0, 0, 1);
        region.dstSubresource = Layers(*destination, 0, 0, 1);
        region.extent = {uint32_t(source->GetMipmapWidth(0)), uint32_t(source->GetMipmapHeight(0)), 1};
        vkCmdResolveImage(commandbuffer, source->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          destination->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        ReturnAfterTransfer(source, sourcelayout, 0, 0, 1);
        ReturnAfterTransfer(destination, destinationlayout, 0, 0, 1);
    }

    // The broadest barrier: all earlier commands finish, and their memory writes become visible,
    // before any later command starts. It stalls the GPU's pipeline, so the targeted barriers
    // above are cheaper where the resource is known.
    void GPUCommandBuffer::MemoryBarrier()
    {
        constexpr VkPipelineStageFlags2 stages = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT;
        MemoryBarrier(stages, VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT,
                      stages, VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_TRANSFER_READ_BIT);
    }

    // A global barrier tied to no resource. It leaves the tracked states of textures and buffers
    // untouched, so a later TransitionLayout or BufferBarrier may still record its own barrier for
    // the same hazard.
    void GPUCommandBuffer::MemoryBarrier(VkPipelineStageFlags2 srcstage, VkAccessFlags2 srcaccess,
                                        VkPipelineStageFlags2 dststage, VkAccessFlags2 dstaccess)
    {
        auto barrier = VkStruct<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
        barrier.srcStageMask = srcstage;
        barrier.srcAccessMask = srcaccess;
        barrier.dstStageMask = dststage;
        barrier.dstAccessMask = dstaccess;
        auto dependency = VkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
        dependency.memoryBarrierCount = 1;
        dependency.pMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(commandbuffer, &dependency);
    }

    // Clears every level and layer. TransitionLayout takes one level at a time, hence the loops,
    // while a single clear covers the full range. Afterwards the texture is in its rest layout,
    // whatever layout it had before, unlike after the copies, which go back to the earlier one.
    void GPUCommandBuffer::ClearColor(const std::shared_ptr<RenderTexture>& texture, const VkClearColorValue& color)
    {
        for (int mip = 0; mip < texture->CountMipmaps(); ++mip)
            TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                             VK_ACCESS_2_TRANSFER_WRITE_BIT, mip, 0, texture->CountFaces());
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0,
                                            VK_REMAINING_ARRAY_LAYERS};
        vkCmdClearColorImage(commandbuffer, texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1,
                             &range);
        for (int mip = 0; mip < texture->CountMipmaps(); ++mip)
            TransitionLayout(texture, texture->GetRestLayout(), AnyStage, AnyRead, mip, 0, texture->CountFaces());
    }

    // Prefers a pooled buffer and makes a new one when the pool has none to give; a failed
    // allocation raises an error, so callers get a usable pointer. The caller has to add the
    // buffer to stagingbuffers, or Reset will not return it to the pool.
    std::shared_ptr<GPUBuffer> GPUCommandBuffer::TakeStagingBuffer(uint64_t bytes)
    {
        if (auto buffer = pool->device->stagingpool->Take(bytes))
            return buffer;
        auto buffer = pool->device->MakeStagingBuffer(bytes);
        if (!buffer)
            RuntimeError("Failed to allocate a staging buffer.");
        return buffer;
    }

    // The data is copied into staging memory before this returns, so the caller may free or change
    // its own copy right away. The GPU copy is just queued and is recorded by RecordUploads.
    TextureUpload GPUCommandBuffer::UploadTexture(const std::shared_ptr<RenderTexture>& texture, const void* data,
                                                  uint64_t bytes, int mip, int layer, iVec3 offset, iVec3 extent,
                                                  int rowlength)
    {
        Assert(texture != nullptr && data != nullptr && bytes > 0);
        auto staging = TakeStagingBuffer(bytes);
        stagingbuffers.push_back(staging);
        Assert(staging->GetMappedData() != nullptr);
        std::memcpy(staging->GetMappedData(), data, bytes);
        return UploadStaged(texture, staging, bytes, mip, layer, offset, extent, rowlength);
    }

    // Queues an upload from a staging buffer the caller has already filled from offset 0. The
    // buffer is kept alive but not added to stagingbuffers, so a buffer owned by the caller does
    // not end up in the pool at Reset. Its contents must stay unchanged until the GPU has made the
    // copy.
    TextureUpload GPUCommandBuffer::UploadStaged(const std::shared_ptr<RenderTexture>& texture,
                                                 const std::shared_ptr<GPUBuffer>& staging, uint64_t bytes, int mip,
                                                 int layer, iVec3 offset, iVec3 extent, int rowlength)
    {
        Assert(texture != nullptr && staging != nullptr && bytes > 0 && bytes <= staging->GetAllocatedSize());
        Assert(mip >= 0 && mip < texture->CountMipmaps() && layer >= 0 && layer < texture->CountFaces());
        AddResource(texture);
        AddResource(staging);
        staging->FlushMapped(0, bytes);
        staging->laststage = VK_PIPELINE_STAGE_2_HOST_BIT;
        staging->lastaccess = VK_ACCESS_2_HOST_WRITE_BIT;

        TextureUpload upload;
        upload.stagingbuffer = staging;
        upload.texture = texture;
        upload.bytes = bytes;
        upload.offset = offset;
        upload.extent = extent;
        // A zero extent stands for the whole level: for level 2 of a 256 x 256 texture it becomes
        // 64 x 64. The bounds check below uses the resolved extent, so a non-zero offset combined
        // with a zero extent fails it.
        if (extent == iVec3(0, 0, 0))
            upload.extent = iVec3(texture->GetMipmapWidth(mip), texture->GetMipmapHeight(mip),
                                  texture->GetMipmapDepth(mip));
        upload.mip = mip;
        upload.layer = layer;
        upload.rowlength = rowlength;
        const iVec3& size = upload.extent;
        Assert(offset.x >= 0 && offset.y >= 0 && offset.z >= 0 && offset.x + size.x <= texture->GetMipmapWidth(mip) &&
               offset.y + size.y <= texture->GetMipmapHeight(mip) && offset.z + size.z <= texture->GetMipmapDepth(mip));
        // The row length counts texels, and 0 means tightly packed rows. For a 64 x 32 region with
        // a row length of 80, the data must cover 80 * 32 = 2560 texels rather than 2048, padding
        // of the last row included.
        Assert(bytes >= GetTextureDataSize(uint64_t(rowlength > 0 ? rowlength : size.x), uint64_t(size.y),
                                           uint64_t(size.z), texture->GetFormat()));
        uploads.push_back(upload);
        return upload;
    }

    void GPUCommandBuffer::RecordUploads()
    {
        // Uploads go in groups that touch each level and layer once: one barrier for the whole group before its
        // copies and one after, instead of two an upload (the software driver drains its queue at every barrier).
        size_t begin = 0;
        // A group ends at the first upload whose texture, level and layer are already in the set.
        // Uploads to level 0, level 1 and level 0 again give the groups [0, 2) and [2, 3), and the
        // barriers between them make the second write to level 0 land after the first. The set
        // starts empty, so each group takes at least one upload and the loop ends.
        while (begin < uploads.size())
        {
            std::set<std::tuple<const RenderTexture*, int, int>> touched;
            size_t end = begin;
            while (end < uploads.size() &&
                   touched.emplace(uploads[end].texture.get(), uploads[end].mip, uploads[end].layer).second)
                ++end;
            RecordUploadGroup(begin, end);
            begin = end;
        }
        uploads.clear();
    }

    // Records uploads [begin, end) in three steps: transitions in, copies, transitions back. No
    // level and layer of a texture may occur twice in the range, because barriers in one batch are
    // not ordered among themselves and the saved layout of the second occurrence would be the
    // transfer layout.
    void GPUCommandBuffer::RecordUploadGroup(size_t begin, size_t end)
    {
        std::vector<VkImageLayout> previous;
        batching = true;
        for (size_t n = begin; n < end; ++n)
        {
            const TextureUpload& upload = uploads[n];
            previous.push_back(upload.texture->GetLayout(upload.mip, upload.layer));
            // Host writes before submission are visible to the device without a barrier.
            upload.stagingbuffer->laststage = VK_PIPELINE_STAGE_2_COPY_BIT;
            upload.stagingbuffer->lastaccess = VK_ACCESS_2_TRANSFER_READ_BIT;
            TransitionLayout(upload.texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                             VK_ACCESS_2_TRANSFER_WRITE_BIT, upload.mip, upload.layer, 1);
        }
        // The copies name the transfer layout, so the collected transitions must be recorded
        // before the first of them.
        FlushBatchedBarriers();
        for (size_t n = begin; n < end; ++n)
        {
            const TextureUpload& upload = uploads[n];
            // The buffer offset stays 0, which matches the rule that staged data starts at the
            // front of its buffer. An image height of 0 means that the rows of each slice follow
            // one another without a gap.
            VkBufferImageCopy region{};
            region.bufferRowLength = uint32_t(upload.rowlength);
            region.imageSubresource = Layers(*upload.texture, upload.mip, upload.layer, 1);
            region.imageOffset = Offset(upload.offset);
            region.imageExtent = Extent(upload.extent);
            vkCmdCopyBufferToImage(commandbuffer, upload.stagingbuffer->GetHandle(), upload.texture->GetImage(),
                                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        }
        // The flush above switched batching off, so it is set again to gather the return
        // transitions into one barrier command.
        batching = true;
        for (size_t n = begin; n < end; ++n)
            ReturnAfterTransfer(uploads[n].texture, previous[n - begin], uploads[n].mip, uploads[n].layer, 1);
        FlushBatchedBarriers();
    }

    // Sorts the ranges and joins those that overlap or touch: (0, 16), (8, 16), (40, 8) as offset
    // and size become (0, 24), (40, 8). Joining extends the size alone, which is right as long as
    // each range has equal source and destination offsets, as positions in the mirror and the
    // buffer do. An empty list comes back empty.
    std::vector<VkBufferCopy> GPUCommandBuffer::MergeRanges(std::vector<VkBufferCopy> ranges)
    {
        if (!std::is_sorted(ranges.begin(), ranges.end(), StartsBefore))
            SortByStart(ranges);
        size_t kept = 0;
        for (const VkBufferCopy& range : ranges)
        {
            // The result is compacted in place: kept does not pass the range being read, so no
            // unread range is overwritten. The maximum of the two ends matters for nested ranges:
            // (8, 4) inside (0, 32) must not shorten it.
            VkBufferCopy& last = ranges[kept == 0 ? 0 : kept - 1];
            if (kept != 0 && range.dstOffset <= last.dstOffset + last.size)
                last.size = std::max(last.dstOffset + last.size, range.dstOffset + range.size) - last.dstOffset;
            else
                ranges[kept++] = range;
        }
        ranges.resize(kept);
        return ranges;
    }

    // Brings the Vulkan buffer up to date with its mirror by way of a staging buffer, copying just
    // the dirty ranges. The mirror is read while recording, so writes made after this call go up
    // with the next one.
    void GPUCommandBuffer::UploadBuffer(const std::shared_ptr<GPUBuffer>& buffer)
    {
        Assert(buffer != nullptr && buffer->GetMirror() != nullptr);
        AddResource(buffer);
        if (buffer->GetSize() > buffer->GetAllocatedSize())
        {
            // The whole mirror goes up after growth: the new Vulkan buffer starts empty.
            Assert(buffer->Allocate(buffer->GetSize(), buffer->usage, buffer->memoryusage));
            buffer->dirtyregions = {{0, 0, buffer->GetSize()}};
        }
        if (buffer->dirtyregions.empty())
            return;
        // Takes the dirty list and leaves it empty, so the next upload starts from new marks.
        // After merging no byte is counted twice, and the total is the exact staging size needed.
        const std::vector<VkBufferCopy> ranges = MergeRanges(std::exchange(buffer->dirtyregions, {}));
        uint64_t total = 0;
        for (const VkBufferCopy& region : ranges)
            total += region.size;
        auto staging = TakeStagingBuffer(total);
        AddResource(staging);
        stagingbuffers.push_back(staging);
        std::vector<VkBufferCopy> copies;
        copies.reserve(ranges.size());
        // The ranges are packed one after another in staging memory. For (0, 24) and (40, 8) the
        // staging offsets are 0 and 24 and the total is 32, while the destination offsets stay 0
        // and 40.
        uint64_t cursor = 0;
        char* mapped = static_cast<char*>(staging->GetMappedData());
        const char* mirror = buffer->GetMirror()->Data();
        for (const VkBufferCopy& region : ranges)
        {
            std::memcpy(mapped + cursor, mirror + region.srcOffset, region.size);
            copies.push_back({cursor, region.dstOffset, region.size});
            cursor += region.size;
        }
        staging->FlushMapped(0, total);
        // A pooled buffer still carries the state of its last use. Clearing it avoids a needless
        // barrier; the host writes made above become visible to the device when the command buffer
        // is submitted.
        staging->laststage = 0;
        staging->lastaccess = 0;
        BufferBarrier(*staging, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT);
        // Waits for the buffer's last recorded use, so earlier draws do not see the new data. The
        // write stays in the tracked state, and the next BufferBarrier on this buffer makes it
        // visible to its reader.
        BufferBarrier(*buffer, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
        vkCmdCopyBuffer(commandbuffer, staging->GetHandle(), buffer->GetHandle(), uint32_t(copies.size()),
                        copies.data());
    }

    // Reads one level of one layer back into a buffer as tightly packed rows. The buffer has to be
    // allocated beforehand with room for the whole level; it is not grown here.
    void GPUCommandBuffer::CopyTextureToBuffer(const std::shared_ptr<RenderTexture>& texture, int mip, int layer,
                                               const std::shared_ptr<GPUBuffer>& buffer)
    {
        AddResource(texture);
        AddResource(buffer);
        Assert(buffer->GetAllocatedSize() >= texture->GetMipmapDataSize(mip));
        const VkImageLayout previous = texture->GetLayout(mip, layer);
        TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                         VK_ACCESS_2_TRANSFER_READ_BIT, mip, layer, 1);
        BufferBarrier(*buffer, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = Layers(*texture, mip, layer, 1);
        region.imageExtent = {uint32_t(texture->GetMipmapWidth(mip)), uint32_t(texture->GetMipmapHeight(mip)),
                              uint32_t(texture->GetMipmapDepth(mip))};
        vkCmdCopyImageToBuffer(commandbuffer, texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                               buffer->GetHandle(), 1, &region);
        // Makes the copied data available to host reads. The barrier does not block the CPU: the
        // caller still has to wait until the submission has completed before reading, and to
        // invalidate the mapped range if the memory is not host-coherent.
        BufferBarrier(*buffer, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
        ReturnAfterTransfer(texture, previous, mip, layer, 1);
    }
}
