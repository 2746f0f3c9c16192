// What every pass that draws shader batches shares: the scene's vertex, index and indirect buffers with the global
// set, a batch's pipeline for the pass, and its draws.

#include "render/frame/RenderContext.h"

#include "culling/ShaderBatch.h"
#include "culling/VisibilityList.h"
#include "render/RenderMesh.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/vulkan/FrameSlotCopies.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PassStages.h"
#include "render/vulkan/RenderPipeline.h"
#include "render/vulkan/VulkanResult.h"

namespace Vornek::Render
{
    namespace
    {
        // Positions in the device's buffer array. IndirectBuffer also picks the buffer among a
        // frame slot's copies, so the numbering must agree in both places.
        constexpr size_t VertexBuffer = 7, IndexBuffer = 8, IndirectBuffer = 6;
        // Five 32-bit words, the layout of VkDrawIndexedIndirectCommand. It serves as both stride
        // and offset unit: a batch whose first draw is 40 starts at byte 800.
        constexpr uint32_t DrawRecordBytes = 20;
    }

    // Where the device keeps copies per frame slot, the answer depends on the current slot, so
    // binding and drawing must happen within the same slot to name the same buffer.
    const std::shared_ptr<GPUBuffer>& RenderContext::DrawRecordBuffer() const
    {
        const FrameSlotCopies* copies = device->framecopies.get();
        return copies ? copies->GetBuffer(copies->GetCurrentSlot(), IndirectBuffer) : device->buffers[IndirectBuffer];
    }

    // Call before RecordDraws, which binds no buffers or sets itself. The indirect buffer has no
    // bind command, but is handed to the command buffer here because the draws pass only its raw
    // handle.
    void RenderContext::BindSceneResources(const std::shared_ptr<GPUCommandBuffer>& commands)
    {
        const VkCommandBuffer handle = commands->GetHandle();
        const auto& vertices = device->buffers[VertexBuffer];
        const auto& indices = device->buffers[IndexBuffer];
        commands->AddResource(vertices);
        commands->AddResource(indices);
        commands->AddResource(DrawRecordBuffer());
        // Both buffers are bound from their start, so a record's first index and vertex offset
        // count from the beginning of the shared buffers.
        const VkDeviceSize offset = 0;
        const VkBuffer vertexbuffer = vertices->GetHandle();
        vkCmdBindVertexBuffers(handle, 0, 1, &vertexbuffer, &offset);
        vkCmdBindIndexBuffer(handle, indices->GetHandle(), 0, VK_INDEX_TYPE_UINT32);
        vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, device->pipelinelayout, 0, 1,
                                &device->descriptorset, 0, nullptr);
    }

    // Leaves the pass open: the caller records its draws and then ends the rendering. The images
    // must already be in the layouts given.
    void RenderContext::BeginClearedFace(VkCommandBuffer handle, int side, VkImageView color, VkImageLayout colorlayout,
                                         VkImageView depth, VkImageLayout depthlayout)
    {
        VkClearValue black{}, far{};
        black.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        // Depth clears to the far end, so the less-or-equal test that BindBatchPipeline sets by
        // default accepts the first surface drawn.
        far.depthStencil = {1.0f, 0};
        const auto colorattachment = PassAttachment(color, colorlayout, VK_ATTACHMENT_LOAD_OP_CLEAR, black);
        const auto depthattachment = PassAttachment(depth, depthlayout, VK_ATTACHMENT_LOAD_OP_CLEAR, far);
        const VkRect2D area{{0, 0}, {uint32_t(side), uint32_t(side)}};
        // A null colour view makes a depth-only pass: the colour attachment is still filled in,
        // but a count of zero leaves it out.
        BeginPass(handle, area, color ? 1 : 0, &colorattachment, &depthattachment);
        const VkViewport viewport{0, 0, float(side), float(side), 0, 1};
        vkCmdSetViewport(handle, 0, 1, &viewport);
        vkCmdSetScissor(handle, 0, 1, &area);
    }

    // Needs the batch's pipeline and the scene's buffers bound already. Both paths draw the same
    // range, one from the list's records in memory, the other from the indirect buffer, so the two
    // must hold the same records.
    void RenderContext::RecordDraws(VkCommandBuffer handle, const Culling::ShaderBatch& batch)
    {
        const auto& records = visibilitylist->drawcommands;
        // One indirect draw takes at most the device's count of records: a batch with more, or any batch where the
        // device takes them one at a time, is drawn record by record.
        const uint32_t limit = device->limits.maxDrawIndirectCount;
        if (uint32_t(batch.drawcount) > limit || limit == 1)
        {
            for (int32_t n = batch.firstdraw; n < batch.firstdraw + batch.drawcount; ++n)
            {
                const Culling::DrawCommand& record = records.at(size_t(n));
                vkCmdDrawIndexed(handle, record.indexcount, record.instancecount, record.firstindex,
                                 record.vertexoffset, record.firstinstance);
            }
            return;
        }
        vkCmdDrawIndexedIndirect(handle, DrawRecordBuffer()->GetHandle(),
                                 VkDeviceSize(batch.firstdraw) * DrawRecordBytes, uint32_t(batch.drawcount),
                                 DrawRecordBytes);
    }

    // On false nothing has been bound and the batch must be skipped, though settings may already
    // be overwritten. A negative fallback means that no second pass is tried.
    bool RenderContext::BindBatchPipeline(const std::shared_ptr<GPUCommandBuffer>& commands,
                                          const Culling::ShaderBatch& batch, const RenderPipelineSettings& key,
                                          int pass, int flag,
                                          const std::function<void(RenderPipelineSettings&)>& attachments,
                                          RenderPipelineSettings& settings, int fallback)
    {
        const auto family = key.shaderfamily.lock();
        if (!family)
            return false;
        auto shader = family->FindShader(key, pass, key.primitive, key.familysubindex, flag, batch.tessellate);
        if (!shader && fallback >= 0)
            shader = family->FindShader(key, fallback, key.primitive, key.familysubindex, flag, batch.tessellate);
        if (!shader)
            return false;
        // The key is copied first, then the common defaults go over it, and the caller's callback
        // comes last so that it can override them, as the camera pass does with the sample count
        // and an equal depth test. The pipeline is looked up only after that.
        settings = key;
        settings.samples = 1;
        settings.frontface = 1;
        settings.subpass = 0;
        settings.views = 1;
        settings.shader = shader;
        settings.tessellation = batch.tessellate;
        settings.depthcompare = VK_COMPARE_OP_LESS_OR_EQUAL;
        attachments(settings);
        const auto pipeline = shader->GetPipeline(settings);
        if (!pipeline)
            return false;
        commands->AddResource(pipeline);
        // The batch holds plain pointers, so each mesh is turned into a shared one, which requires
        // that a shared pointer already owns it.
        for (RenderMesh* mesh : batch.meshes)
            commands->AddResource(mesh->shared_from_this());
        pipeline->Bind(commands->GetHandle(), settings);
        return true;
    }
}
