/*
 * Records full-screen triangles that read textures and write render targets. The render methods
 * differ in how they fill the push block and choose attachments, and they all end in Draw, which
 * finds a pipeline, moves inputs and attachments to their layouts and then records the rendering.
 * Shaders find their inputs by the slot numbers in the block, not by descriptor sets made per
 * draw. A false result means that at least one draw was not recorded.
 */
#include "render/frame/FullscreenPass.h"

#include "core/Print.h"
#include "render/RenderShader.h"
#include "render/frame/FullscreenPipelines.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PassStages.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cstring>

namespace Vornek::Render
{
    namespace
    {
        // Compares the exact sub-resource, not just the texture, so a mip chain can read level 2
        // of a texture while it writes level 3.
        bool IsAttachment(const std::vector<FullscreenPass::Attachment>& attachments, const RenderTexture* texture,
                          int level, int layer)
        {
            return std::any_of(attachments.begin(), attachments.end(), [&](const FullscreenPass::Attachment& each) {
                return each.texture.get() == texture && each.level == level && each.layer == layer;
            });
        }

        VkImageView ViewOf(const FullscreenPass::Attachment& attachment)
        {
            // Views are stored layer by layer, with the levels of a layer together: in a cube map
            // of 7 levels, level 2 of face 3 is view 3 * 7 + 2 = 23.
            const auto& core = *attachment.texture->GetCore();
            const size_t index = size_t(attachment.layer) * size_t(attachment.texture->CountMipmaps()) +
                                 size_t(attachment.level);
            Assert(index < core.subresourceviews.size());
            return core.subresourceviews[index];
        }

        int SlotOf(const std::shared_ptr<RenderTexture>& texture)
        {
            return texture ? texture->GetSlot() : -1;
        }
    }

    void FullscreenBlock::PutInt(int offset, int32_t value)
    {
        // All four bytes must lie inside the block, so 124 is the last offset allowed.
        Assert(offset >= 0 && offset + 4 <= int(bytes.size()));
        std::memcpy(bytes.data() + offset, &value, 4);
    }

    void FullscreenBlock::PutFloat(int offset, float value)
    {
        Assert(offset >= 0 && offset + 4 <= int(bytes.size()));
        std::memcpy(bytes.data() + offset, &value, 4);
    }

    FullscreenPass::FullscreenPass(std::shared_ptr<GPUDevice> device)
        : device(device), pipelines(std::make_shared<FullscreenPipelines>(device))
    {
    }

    FullscreenPass::~FullscreenPass() = default;

    void FullscreenPass::Prepare(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& texture)
    {
        // A transition out of UNDEFINED may discard the contents, which costs nothing here because
        // nothing was written yet. Sub-resources in any other layout are left as they are.
        for (int level = 0; level < texture->CountMipmaps(); ++level)
            for (int layer = 0; layer < texture->CountFaces(); ++layer)
                if (texture->GetLayout(level, layer) == VK_IMAGE_LAYOUT_UNDEFINED)
                    commands.TransitionLayout(texture, texture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, level, layer, 1);
    }

    void FullscreenPass::MakeReadable(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& input,
                                      const std::vector<Attachment>& attachments)
    {
        // Goes one sub-resource at a time because those being written must be skipped; Draw gives
        // them their own transition.
        for (int level = 0; level < input->CountMipmaps(); ++level)
            for (int layer = 0; layer < input->CountFaces(); ++layer)
                if (!IsAttachment(attachments, input.get(), level, layer))
                    commands.TransitionLayout(input, input->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, level, layer, 1);
    }

    bool FullscreenPass::Draw(GPUCommandBuffer& commands, const std::shared_ptr<RenderShader>& shader,
                              const std::vector<Attachment>& attachments,
                              const std::vector<std::shared_ptr<RenderTexture>>& inputs, const FullscreenBlock& block)
    {
        Assert(!attachments.empty() && attachments.size() <= 8);
        Assert(device->descriptorset != VK_NULL_HANDLE);
        if (!shader)
            return false;
        const RenderTexture& first = *attachments.front().texture;
        // The first attachment sets the render area. The loop below holds the others to the same
        // size, since one viewport covers them all.
        const int width = first.GetMipmapWidth(attachments.front().level);
        const int height = first.GetMipmapHeight(attachments.front().level);
        std::vector<VkFormat> formats;
        for (const Attachment& attachment : attachments)
        {
            const RenderTexture& texture = *attachment.texture;
            Assert(texture.GetFlags() & TEXTURE_RENDERTARGET);
            Assert(attachment.level >= 0 && attachment.level < texture.CountMipmaps());
            Assert(attachment.layer >= 0 && attachment.layer < texture.CountFaces());
            Assert(texture.GetMipmapWidth(attachment.level) == width &&
                   texture.GetMipmapHeight(attachment.level) == height);
            // Kept in attachment order, because the fragment shader's outputs are matched to
            // formats by index.
            formats.push_back(VkFormat(texture.GetFormat()));
        }
        // Looked up before anything is recorded, so a failure leaves the command buffer untouched.
        const VkPipeline pipeline = pipelines->Get(shader, formats);
        if (!pipeline)
            return false;

        commands.AddResource(shader);
        // The pipeline handle belongs to this cache, so the cache itself must live until the GPU
        // has finished the draw.
        commands.AddResource(pipelines);
        // These barriers and those of the attachments have to be recorded before BeginPass, as
        // layout transitions are not allowed inside dynamic rendering. Null inputs are skipped.
        for (const auto& input : inputs)
            if (input)
                MakeReadable(commands, input, attachments);
        std::vector<VkRenderingAttachmentInfo> infos;
        for (const Attachment& attachment : attachments)
        {
            commands.TransitionLayout(attachment.texture, VK_IMAGE_LAYOUT_GENERAL,
                                      VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                                      VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, attachment.level, attachment.layer, 1);
            // The old contents need no loading: the triangle covers the whole level and the
            // pipeline writes all four channels without blending.
            infos.push_back(PassAttachment(ViewOf(attachment), VK_IMAGE_LAYOUT_GENERAL, VK_ATTACHMENT_LOAD_OP_DONT_CARE));
        }

        const VkCommandBuffer vk = commands.GetHandle();
        const VkRect2D area{{0, 0}, {uint32_t(width), uint32_t(height)}};
        BeginPass(vk, area, uint32_t(infos.size()), infos.data(), nullptr);
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, device->pipelinelayout, 0, 1,
                                &device->descriptorset, 0, nullptr);
        // The whole block is pushed for each draw, so bytes that a pass does not set reach the
        // shader as zero.
        vkCmdPushConstants(vk, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, uint32_t(block.bytes.size()),
                           block.bytes.data());
        // Both are dynamic state in the pipeline, so one pipeline serves targets of any size.
        const VkViewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        vkCmdSetViewport(vk, 0, 1, &viewport);
        vkCmdSetScissor(vk, 0, 1, &area);
        // Three vertices with no vertex buffer bound; the vertex shader works from the vertex
        // index alone.
        vkCmdDraw(vk, 3, 1, 0, 0);
        vkCmdEndRendering(vk);
        return true;
    }

    bool FullscreenPass::RenderMipLevel(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& source,
                                        const std::shared_ptr<RenderTexture>& target,
                                        const std::shared_ptr<RenderShader>& shader, int level)
    {
        FullscreenBlock block;
        // For level 2 of a 256 x 128 target, the size written is 64 x 32.
        block.PutInt(32, target->GetMipmapWidth(level));
        block.PutInt(36, target->GetMipmapHeight(level));
        block.PutInt(40, level);
        block.PutInt(80, SlotOf(source));
        return Draw(commands, shader, {{target, level, 0}}, {source}, block);
    }

    bool FullscreenPass::BuildMipChain(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& texture,
                                       const std::shared_ptr<RenderShader>& shader)
    {
        bool built = true;
        // The order matters, since each level reads the one written just before it. A failed level
        // does not stop the loop, but the result stays false.
        for (int level = 1; level < texture->CountMipmaps(); ++level)
            built = RenderMipLevel(commands, texture, texture, shader, level) && built;
        return built;
    }

    bool FullscreenPass::RenderCubemap(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& source,
                                       const std::shared_ptr<RenderTexture>& cubemap,
                                       const std::shared_ptr<RenderShader>& shader, int value)
    {
        Assert(cubemap->CountFaces() == 6);
        const int levels = cubemap->CountMipmaps();
        bool rendered = true;
        // With 7 levels the roughness rises in steps of 1/6, so level 3 gets 0.5 and level 6 gets
        // 1.
        for (int level = 0; level < levels; ++level)
        {
            FullscreenBlock block;
            // A one-level cube map is its own sharpest level: roughness 0, never 0 / 0.
            block.PutFloat(0, levels > 1 ? float(level) / float(levels - 1) : 0.0f);
            block.PutInt(16, CubemapSamples);
            block.PutInt(20, level);
            block.PutInt(24, cubemap->GetMipmapWidth(0));
            block.PutInt(28, value);
            block.PutInt(32, SlotOf(source));
            std::vector<Attachment> faces;
            // Face n becomes attachment n, so the fragment shader's six outputs follow the order
            // of the cube's layers.
            for (int face = 0; face < 6; ++face)
                faces.push_back({cubemap, level, face});
            // Draw stands before the &&, so it still runs after an earlier level has failed.
            rendered = Draw(commands, shader, faces, {source}, block) && rendered;
        }
        return rendered;
    }

    bool FullscreenPass::RenderToTexture(GPUCommandBuffer& commands,
                                         const std::vector<std::shared_ptr<RenderTexture>>& inputs,
                                         const std::shared_ptr<RenderTexture>& target,
                                         const std::shared_ptr<RenderShader>& shader, int level,
                                         const std::array<float, 8>& parameters)
    {
        Assert(inputs.size() <= 8);
        FullscreenBlock block;
        // The two halves of the parameters go to separate places: for n = 1, parameter 5 lands at
        // byte 52 and parameter 1 at byte 116.
        for (int n = 0; n < 4; ++n)
        {
            block.PutFloat(48 + 4 * n, parameters[size_t(4 + n)]);
            block.PutFloat(112 + 4 * n, parameters[size_t(n)]);
        }
        // All eight slots are written even for fewer inputs, because a zero left in the block
        // would name slot 0 instead of no texture. Input 5 goes to byte 100.
        for (int n = 0; n < 8; ++n)
            block.PutInt(80 + 4 * n, size_t(n) < inputs.size() ? SlotOf(inputs[size_t(n)]) : -1);
        return Draw(commands, shader, {{target, level, 0}}, inputs, block);
    }
}
