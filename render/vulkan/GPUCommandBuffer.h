#pragma once

#include "core/Object.h"
#include "math/iVec3.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek::Render
{
    class GPUBuffer;
    class GPUCommandPool;
    class RenderTexture;

    // A pixel upload waiting to be recorded: its staging buffer holds the bytes.
    struct TextureUpload
    {
        std::shared_ptr<GPUBuffer> stagingbuffer;
        std::shared_ptr<RenderTexture> texture;
        uint64_t bytes = 0;
        iVec3 offset;
        iVec3 extent;
        int mip = 0;
        int layer = 0;
        int rowlength = 0; // texels per row in the staging buffer; 0 = tightly packed
    };

    // Where a sub-resource is read next after a transfer leaves it: any stage, any read.
    constexpr VkPipelineStageFlags2 AnyStage = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    constexpr VkAccessFlags2 AnyRead = VK_ACCESS_2_MEMORY_READ_BIT;

    // One command buffer and what the renderer records into it besides draws: layout transitions that know what
    // last touched each sub-resource (synchronization2 barriers with real stages and accesses), copies, blits, mip
    // chains, resolves and staged uploads. Everything its commands touch stays alive until Reset. Staging buffers
    // return to the device's pool only on Reset, which the owner calls once the buffer's fence has signalled.
    class GPUCommandBuffer : public Object
    {
    public:
        GPUCommandBuffer(std::shared_ptr<GPUCommandPool> pool, int level = 0, int uploadoption = 0);
        ~GPUCommandBuffer() override;
        GPUCommandBuffer(const GPUCommandBuffer&) = delete;
        GPUCommandBuffer& operator=(const GPUCommandBuffer&) = delete;

        VkCommandBuffer GetHandle() const { return commandbuffer; }
        virtual void Begin();
        virtual void End();
        // Only once the GPU is done with the recorded commands: drops the kept objects and hands the staging
        // buffers back to the device's pool.
        virtual void Reset();
        virtual void Release();
        virtual void AddResource(std::shared_ptr<Object> object);

        // Moves layers [firstlayer, firstlayer + layercount) of one mip to `newlayout` for use by `stage` with
        // `access`, waiting for whatever touched them last. No barrier when nothing needs ordering (same layout,
        // reads after reads). Raises "Incorrect image layout." when the layers are not in one layout.
        virtual void TransitionLayout(const std::shared_ptr<RenderTexture>& texture, VkImageLayout newlayout,
                                      VkPipelineStageFlags2 stage, VkAccessFlags2 access, int mip, int firstlayer,
                                      int layercount);
        // Orders the next use of a buffer after its last one.
        void BufferBarrier(GPUBuffer& buffer, VkPipelineStageFlags2 stage, VkAccessFlags2 access);
        // Builds levels 1 and up from level 0 by blits (linear filtering where the format allows it, else nearest).
        // The format must support blits both ways; see RenderTexture::GetMipmapMethod.
        virtual void GenerateMipmaps(const std::shared_ptr<RenderTexture>& texture, int firstlayer, int layercount);
        virtual void Copy(const std::shared_ptr<RenderTexture>& source,
                          const std::shared_ptr<RenderTexture>& destination, int mip, int firstlayer,
                          int layercount);
        virtual void CopyRegion(const std::shared_ptr<RenderTexture>& source,
                                const std::shared_ptr<RenderTexture>& destination, int mip, int firstlayer,
                                int layercount, iVec3 sourceoffset, iVec3 extent, iVec3 destinationoffset);
        // Scales the source box a..b onto the destination box c..b, nearest filtering.
        virtual void Blit(const std::shared_ptr<RenderTexture>& source,
                          const std::shared_ptr<RenderTexture>& destination, int mip, int firstlayer, int layercount,
                          iVec3 a, iVec3 b, iVec3 c);
        // Colour only: depth is resolved by the rendering attachment that writes it.
        virtual void Resolve(const std::shared_ptr<RenderTexture>& source,
                             const std::shared_ptr<RenderTexture>& destination);
        virtual void MemoryBarrier();
        // Orders the given accesses of later commands after those of earlier ones, for every resource.
        void MemoryBarrier(VkPipelineStageFlags2 srcstage, VkAccessFlags2 srcaccess, VkPipelineStageFlags2 dststage,
                           VkAccessFlags2 dstaccess);
        // Fills every level and layer of a texture with one colour (multisampled textures cannot be copied into).
        void ClearColor(const std::shared_ptr<RenderTexture>& texture, const VkClearColorValue& color);

        // Stages pixels for one level and layer; the copy is recorded by RecordUploads. A zero extent covers the
        // whole level.
        virtual TextureUpload UploadTexture(const std::shared_ptr<RenderTexture>& texture, const void* data,
                                            uint64_t bytes, int mip, int layer, iVec3 offset, iVec3 extent,
                                            int rowlength = 0);
        // Uploads pixels already in a mapped staging buffer (no copy); the caller owns the buffer's return to the
        // pool, which must wait until this command buffer is done.
        TextureUpload UploadStaged(const std::shared_ptr<RenderTexture>& texture,
                                   const std::shared_ptr<GPUBuffer>& staging, uint64_t bytes, int mip, int layer,
                                   iVec3 offset, iVec3 extent, int rowlength = 0);
        // Records the copies of every staged upload and leaves the textures ready for sampling.
        void RecordUploads();
        // Stages the buffer's dirty ranges and records their copy (growing the Vulkan buffer first when its size
        // was raised); then clears the ranges.
        void UploadBuffer(const std::shared_ptr<GPUBuffer>& buffer);
        // Dirty ranges as few disjoint ranges, by offset: overlapping and touching ranges become one, so bytes
        // written twice are copied once (every copy reads the mirror as it is when it is made).
        static std::vector<VkBufferCopy> MergeRanges(std::vector<VkBufferCopy> ranges);
        // Records a copy of one level and layer into a buffer (tightly packed), visible to the host afterwards.
        void CopyTextureToBuffer(const std::shared_ptr<RenderTexture>& texture, int mip, int layer,
                                 const std::shared_ptr<GPUBuffer>& buffer);

        bool recorded = false;
        bool released = false;
        int level = 0;
        std::shared_ptr<GPUCommandPool> pool;
        VkCommandBuffer commandbuffer = VK_NULL_HANDLE;
        std::vector<std::shared_ptr<Object>> resources;
        std::vector<std::shared_ptr<GPUBuffer>> stagingbuffers;
        std::vector<TextureUpload> uploads;
        std::array<std::shared_ptr<GPUBuffer>, 9> uploadbuffers;

    private:
        std::shared_ptr<GPUBuffer> TakeStagingBuffer(uint64_t bytes);
        // A copy or blit between two textures: the range's layouts before it, restored by EndImageTransfer.
        struct ImageTransfer
        {
            const std::shared_ptr<RenderTexture>& source;
            const std::shared_ptr<RenderTexture>& destination;
            VkImageLayout sourcelayout;
            VkImageLayout destinationlayout;
            int mip;
            int firstlayer;
            int layercount;
        };
        // Keeps both textures for the buffer's life and moves the range into the transfer layouts at `stage`.
        ImageTransfer BeginImageTransfer(const std::shared_ptr<RenderTexture>& source,
                                         const std::shared_ptr<RenderTexture>& destination,
                                         VkPipelineStageFlags2 stage, int mip, int firstlayer, int layercount);
        void EndImageTransfer(const ImageTransfer& transfer);
        // Moves a sub-resource range back to where it was before a transfer (its rest layout if it had none).
        void ReturnAfterTransfer(const std::shared_ptr<RenderTexture>& texture, VkImageLayout previous, int mip,
                                 int firstlayer, int layercount);
        // The copies of uploads [begin, end), which touch each level and layer once, between two barriers.
        void RecordUploadGroup(size_t begin, size_t end);
        // Records the image barriers collected since batching was set, in one command.
        void FlushBatchedBarriers();
        void ImageBarrier(const std::shared_ptr<RenderTexture>& texture, VkImageLayout oldlayout,
                          VkImageLayout newlayout, VkPipelineStageFlags2 srcstage, VkAccessFlags2 srcaccess,
                          VkPipelineStageFlags2 dststage, VkAccessFlags2 dstaccess, int mip, int mipcount,
                          int firstlayer, int layercount);

        // While set, image barriers are collected instead of recorded.
        bool batching = false;
        std::vector<VkImageMemoryBarrier2> batchedbarriers;
    };
}
