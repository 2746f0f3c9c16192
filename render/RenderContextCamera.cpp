// A camera's pass of the frame: its visible shader batches, each drawn with the pipeline its family's shader makes
// for the batch's settings and the window's attachments, from the visibility list's indirect draw records.

#include "render/RenderContext.h"

#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/GPUBuffer.h"
#include "render/GPUCommandBuffer.h"
#include "render/GPUDevice.h"
#include "render/RenderCamera.h"
#include "render/RenderMesh.h"
#include "render/RenderPipeline.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"

namespace Vornek::Render
{
    namespace
    {
        constexpr size_t VertexBuffer = 7, IndexBuffer = 8, IndirectBuffer = 6;
        // Five 32-bit words, the size of a VkDrawIndexedIndirectCommand; it is both the offset
        // unit and the stride of the indirect draw below.
        constexpr uint32_t DrawRecordBytes = 20;

        // Words of the camera's push block the shaders read.
        enum PushWord : size_t
        {
            PUSH_CAMERA = 0,
            PUSH_ANIMATION = 1,
            PUSH_INDEXOFFSET = 2,
            PUSH_PREVIOUSANIMATION = 3,
            PUSH_FLAGS = 4,
            PUSH_WIDTH = 8,
            PUSH_HEIGHT = 9,
            PUSH_FACE = 10,
            PUSH_PROJECTION = 11,
            PUSH_LIGHTGRID = 20,
        };

        enum RenderFlag : uint32_t
        {
            RENDER_NO_LIGHTS = 0x001,
            RENDER_NO_POSTEFFECTS = 0x002,
            RENDER_EMPTY = 0x080,
            RENDER_NO_SHADOWS = 0x100,
            RENDER_BLEND = 0x800,
        };

        // Post effects are marked off for every list; the other bits follow the list. A rendermode
        // of 6 with batches gives 0x002, a rendermode of 0 with none gives 0x183.
        uint32_t RenderFlags(const Culling::CameraVisibilityList& list)
        {
            uint32_t flags = RENDER_NO_POSTEFFECTS;
            if (!(list.rendermode & 4))
                flags |= RENDER_NO_LIGHTS;
            if (!(list.rendermode & 2))
                flags |= RENDER_NO_SHADOWS;
            if (list.shaderbatches[0].empty())
                flags |= RENDER_EMPTY;
            return flags;
        }
    }

    void RenderContext::RecordCamera(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                     const VkRect2D& area)
    {
        if (!pass.list || !pass.camera || !visibilitylist || !device->descriptorset)
            return;
        const VkCommandBuffer handle = commands->GetHandle();
        // The camera's viewport as it is; only the scissor is kept inside the target.
        VkViewport viewport{0, 0, float(width), float(height), 0, 1};
        if (pass.camera->HasViewport())
        {
            const iVec4& rect = pass.camera->GetViewport();
            viewport = {float(rect.x), float(rect.y), float(rect.z), float(rect.w), 0, 1};
        }
        // Set once for the whole pass, which works only while the pipelines bound later leave
        // viewport and scissor as dynamic state.
        vkCmdSetViewport(handle, 0, 1, &viewport);
        vkCmdSetScissor(handle, 0, 1, &area);

        const auto& vertices = device->buffers[VertexBuffer];
        const auto& indices = device->buffers[IndexBuffer];
        // Vulkan does not keep bound objects alive, so what the draws use is handed to the command
        // buffer; another buffer bound here needs the same.
        commands->AddResource(vertices);
        commands->AddResource(indices);
        commands->AddResource(device->buffers[IndirectBuffer]);
        commands->AddResource(pass.list);
        const VkDeviceSize offset = 0;
        const VkBuffer vertexbuffer = vertices->GetHandle();
        vkCmdBindVertexBuffers(handle, 0, 1, &vertexbuffer, &offset);
        vkCmdBindIndexBuffer(handle, indices->GetHandle(), 0, VK_INDEX_TYPE_UINT32);
        // One bind serves all the batches as long as their pipelines are made with a layout
        // compatible with this one.
        vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, device->pipelinelayout, 0, 1,
                                &device->descriptorset, 0, nullptr);

        // 32 words are 128 bytes, the least push constant space Vulkan guarantees, so a larger
        // block may not fit a device. Words not set here, such as PUSH_FACE, stay 0.
        std::array<uint32_t, 32> block{};
        block[PUSH_CAMERA] = uint32_t(pass.camera->GetId());
        block[PUSH_ANIMATION] = uint32_t(animationslots[0]);
        block[PUSH_PREVIOUSANIMATION] = uint32_t(animationslots[1]);
        block[PUSH_INDEXOFFSET] = uint32_t(pass.list->instancebase);
        block[PUSH_FLAGS] = RenderFlags(*pass.list);
        block[PUSH_WIDTH] = uint32_t(width);
        block[PUSH_HEIGHT] = uint32_t(height);
        block[PUSH_PROJECTION] = uint32_t(pass.camera->GetProjectionMode());
        block[PUSH_LIGHTGRID] = uint32_t(pass.list->lightgridoffset);
        for (const auto& [key, batch] : pass.list->shaderbatches[0])
            RecordBatch(commands, batch, key, block);
    }

    void RenderContext::RecordBatch(const std::shared_ptr<GPUCommandBuffer>& commands,
                                    const Culling::ShaderBatch& batch, const RenderPipelineSettings& key,
                                    std::array<uint32_t, 32>& block)
    {
        // Also keeps a negative count from turning into a huge unsigned one in the indirect draw.
        if (batch.drawcount <= 0)
            return;
        const auto family = key.shaderfamily.lock();
        if (!family)
            return;
        const int flag = key.blend ? 1 : 0;
        const auto shader = family->FindShader(key, 0, key.primitive, key.familysubindex, flag, batch.tessellate);
        if (!shader)
            return;
        // A copy of the key with the fields that depend on the pass overwritten: one
        // single-sampled colour attachment in the swap chain's format and the device's depth
        // format, which must match what is rendered into.
        RenderPipelineSettings settings = key;
        settings.samples = 1;
        settings.frontface = 1;
        settings.subpass = 0;
        settings.views = 1;
        settings.shader = shader;
        settings.colorcount = 1;
        settings.colorformats = {};
        settings.colorformats[0] = int32_t(swapchaininfo.imageFormat);
        settings.depthformat = device->depthformat;
        settings.tessellation = batch.tessellate;
        settings.depthcompare = VK_COMPARE_OP_LESS_OR_EQUAL;
        // A blended batch is tested against depth even if its key says otherwise, so nearer
        // surfaces already in the depth buffer hide it.
        if (settings.blend)
            settings.depthtest = true;
        const auto pipeline = shader->GetPipeline(settings);
        if (!pipeline)
            return;
        commands->AddResource(pipeline);
        for (const auto& mesh : batch.meshes)
            commands->AddResource(mesh);
        const VkCommandBuffer handle = commands->GetHandle();
        pipeline->Bind(handle, settings);
        if (settings.blend)
            block[PUSH_FLAGS] |= RENDER_BLEND;
        // Pushed after the blend flag is set, or this batch's draws would not see it; Vulkan
        // copies the values as it records.
        vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, uint32_t(block.size() * 4),
                           block.data());
        const auto& records = visibilitylist->drawcommands;
        // The test takes the size of the whole record list, not of the batch: with a limit of 1000
        // and 1500 records, even a batch of 3 draws is recorded one by one.
        if (records.size() > device->limits.maxDrawIndirectCount || device->limits.maxDrawIndirectCount == 1)
        {
            for (int32_t n = batch.firstdraw; n < batch.firstdraw + batch.drawcount; ++n)
            {
                const Culling::DrawCommand& record = records.at(size_t(n));
                vkCmdDrawIndexed(handle, record.indexcount, record.instancecount, record.firstindex,
                                 record.vertexoffset, record.firstinstance);
            }
            return;
        }
        // A batch with firstdraw 4 and drawcount 3 starts at byte 80 and reads records 4 to 6, as
        // the loop above would, so the buffer must hold drawcommands in the same order from its
        // start.
        vkCmdDrawIndexedIndirect(handle, device->buffers[IndirectBuffer]->GetHandle(),
                                 VkDeviceSize(batch.firstdraw) * DrawRecordBytes, uint32_t(batch.drawcount),
                                 DrawRecordBytes);
    }
}
