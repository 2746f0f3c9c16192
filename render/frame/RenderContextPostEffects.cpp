// A camera's pass through its own targets: the scene drawn into them, its post-effect chain, and the chain's
// result copied into the window's image (or the camera's texture buffer) under the camera. And a camera drawing
// into a texture buffer: the scene drawn into the buffer's attachments (or the chain's result copied there), and
// the copy of the colour a pending capture of the buffer reads back once the frame has finished.

#include "render/frame/RenderContext.h"

#include "core/Print.h"
#include "culling/CameraVisibilityList.h"
#include "render/RenderCamera.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/CameraPassTargets.h"
#include "render/frame/FullscreenPass.h"
#include "render/frame/ImageReadBack.h"
#include "render/frame/PostEffectChain.h"
#include "render/frame/RefractionBlurChain.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PassStages.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"

#include <string>
#include <utility>

namespace Vornek::Render
{
    namespace
    {
        bool OfSize(const std::shared_ptr<RenderTexture>& texture, int width, int height)
        {
            return texture && texture->GetMipmapWidth(0) == width && texture->GetMipmapHeight(0) == height;
        }

        // Level 0 of a texture with a mip chain, else its view.
        VkImageView LevelZeroView(const RenderTexture& texture)
        {
            const auto& views = texture.GetCore()->subresourceviews;
            return views.empty() ? texture.GetCore()->view : views.front();
        }

        PostEffectInputs InputsOf(const CameraPassTargets& targets, const CameraPass& pass)
        {
            PostEffectInputs inputs;
            inputs.scene = targets.GetResolvedColor();
            inputs.depth = targets.GetSceneDepth();
            inputs.normal = targets.GetExtra(CameraPassTargets::EXTRA_NORMAL);
            inputs.metallicroughness = targets.GetExtra(CameraPassTargets::EXTRA_METALLICROUGHNESS);
            inputs.albedo = targets.GetExtra(CameraPassTargets::EXTRA_ALBEDO);
            inputs.zposition = targets.GetExtra(CameraPassTargets::EXTRA_ZPOSITION);
            if (targets.IsRefracting())
            {
                inputs.transparency = targets.GetRefraction(0);
                inputs.transparencynormal = targets.GetRefraction(1);
            }
            inputs.cameraid = uint32_t(pass.camera->GetId());
            inputs.indexoffset = uint32_t(pass.list->instancebase);
            inputs.projectionmode = pass.camera->GetProjectionMode();
            inputs.samples = targets.GetSamples();
            if (inputs.samples > 1)
                inputs.multidepth = targets.GetMultisampledDepth();
            inputs.parameterblocks = targets.GetChainBlocks();
            return inputs;
        }
    }

    const std::shared_ptr<FullscreenPass>& RenderContext::GetFullscreenPass()
    {
        if (!fullscreenpass)
            fullscreenpass = std::make_shared<FullscreenPass>(device);
        return fullscreenpass;
    }

    void RenderContext::AddFreshTargets(std::vector<std::shared_ptr<RenderTexture>> textures)
    {
        for (auto& texture : textures)
            freshtargets.push_back(std::move(texture));
    }

    bool RenderContext::ClearFreshTargets(GPUCommandBuffer& commands)
    {
        if (freshtargets.empty())
            return false;
        for (const auto& texture : std::exchange(freshtargets, {}))
        {
            commands.AddResource(texture);
            // Depth is cleared by every pass that draws into it; it only has to reach the layout it rests in.
            if (RenderTexture::IsDepthFormat(texture->GetFormat()))
                GetFullscreenPass()->Prepare(commands, texture);
            else
                commands.ClearColor(texture, {});
        }
        return true;
    }

    void RenderContext::RecordRefractionPass(const std::shared_ptr<GPUCommandBuffer>& commands,
                                             const CameraPass& pass, const CameraPassTargets& targets)
    {
        const auto& surfaces = targets.GetRefraction(0);
        const auto& normals = targets.GetRefraction(1);
        const auto& depth = targets.GetRefractionDepth();
        // The surfaces are tested against the depth the scene pass wrote, and write their own into a copy of it.
        commands->Copy(targets.GetSceneDepth(), depth, 0, 0, 1);
        commands->TransitionLayout(depth, VK_IMAGE_LAYOUT_GENERAL, DepthTests, DepthReadWrite, 0, 0, 1);
        for (const auto& texture : {surfaces, normals})
            commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_GENERAL, ColorOutput, ColorReadWrite, 0, 0, 1);
        CameraPass refraction = pass;
        refraction.clearcolorbuffer = true;
        refraction.clearcolor = Vec4(0.0f);
        refraction.cleardepth = false;
        PassAttachments attachments{surfaces->GetCore()->view, VK_IMAGE_LAYOUT_GENERAL,
                                    VkFormat(surfaces->GetFormat()), depth->GetCore()->view,
                                    VK_IMAGE_LAYOUT_GENERAL};
        attachments.batches = PassBatches::Refracting;
        attachments.second = normals->GetCore()->view;
        attachments.secondformat = VkFormat(normals->GetFormat());
        // The shaders learn the depth of the target the camera's picture ends in.
        drawoutputdepth = pass.target ? pass.target->GetDepthTexture() : depthtexture;
        RecordPassInto(commands, refraction, attachments);
        drawoutputdepth.reset();
    }

    void RenderContext::AttachCameraBuffers(GPUCommandBuffer& commands, const CameraPass& pass,
                                            PassAttachments& attachments, bool sampled)
    {
        if (!pass.batches || !pass.camera)
            return;
        const std::shared_ptr<CameraPassTargets>& targets = pass.camera->GetPassTargets();
        if (!targets)
            return;
        const int targetwidth = attachments.width > 0 ? attachments.width : size.x;
        const int targetheight = attachments.height > 0 ? attachments.height : size.y;
        const auto& slots = targets->GetAttachmentSlots();
        const auto attach = [&](const std::shared_ptr<RenderTexture>& texture, int slot, bool masked) {
            // A texture buffer's own colour slots come first.
            if (slot < 1 || size_t(slot) > attachments.extras.size() || !OfSize(texture, targetwidth, targetheight) ||
                !texture->GetCore() || attachments.extras[size_t(slot - 1)] ||
                texture->GetSamples() != std::max(attachments.samples, 1))
                return;
            commands.AddResource(texture);
            commands.TransitionLayout(texture, VK_IMAGE_LAYOUT_GENERAL, ColorOutput, ColorReadWrite, 0, 0, 1);
            attachments.extras[size_t(slot - 1)] = LevelZeroView(*texture);
            attachments.extraformats[size_t(slot - 1)] = VkFormat(texture->GetFormat());
            if (masked)
                attachments.masked |= int32_t(1) << slot;
        };
        // The buffers the camera's effects sample are drawn with the scene, where the shaders write them.
        if (sampled)
            for (size_t n = 0; n < 4; ++n)
                attach(targets->GetExtra(CameraPassTargets::Extra(n)), slots[CameraPassTargets::ATTACHMENT_NORMAL + n],
                       false);
        // The shipped shaders write nothing of their own into the extra buffer.
        attach(targets->GetExtraBuffers()[0], slots[CameraPassTargets::ATTACHMENT_EXTRABUFFER], true);
    }

    VkRect2D RenderContext::RecordCameraChain(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                              CameraPassTargets& targets, int targetwidth, int targetheight)
    {
        const auto& color = targets.GetResolvedColor();
        const auto& depth = targets.GetSceneDepth();
        const bool refracting = targets.IsRefracting();
        PassAttachments scene = SceneAttachments(*commands, targets);
        scene.batches = refracting ? PassBatches::Opaque : PassBatches::All;
        scene.width = targetwidth;
        scene.height = targetheight;
        scene.depthtexture = depth;
        AttachCameraBuffers(*commands, pass, scene, true);
        const VkRect2D area = RecordPassInto(commands, pass, scene);
        if (area.extent.width == 0 || area.extent.height == 0)
            return area;
        if (refracting)
        {
            RecordRefractionPass(commands, pass, targets);
            RefractionBlurChain::Record(*commands, *GetFullscreenPass(), color, targets.GetRefractionBlur(),
                                        ManagerShader(Core::RenderingThreadManager::SHADER_BLURX),
                                        ManagerShader(Core::RenderingThreadManager::SHADER_BLURY));
        }
        if (!targets.GetChain().empty())
            targets.GetPostEffectChain().Record(*commands, InputsOf(targets, pass), targets.GetChain(),
                                                targets.GetOutput());
        return area;
    }

    RenderContext::PassAttachments RenderContext::SceneAttachments(GPUCommandBuffer& commands,
                                                                   const CameraPassTargets& targets)
    {
        const auto& color = targets.GetResolvedColor();
        const auto& depth = targets.GetSceneDepth();
        const int samples = targets.GetSamples();
        if (samples <= 1)
        {
            commands.TransitionLayout(color, VK_IMAGE_LAYOUT_GENERAL, ColorOutput, ColorReadWrite, 0, 0, 1);
            commands.TransitionLayout(depth, VK_IMAGE_LAYOUT_GENERAL, DepthTests, DepthReadWrite, 0, 0, 1);
            return {LevelZeroView(*color), VK_IMAGE_LAYOUT_GENERAL, VkFormat(color->GetFormat()),
                    depth->GetCore()->view, VK_IMAGE_LAYOUT_GENERAL};
        }
        // The pass draws into the multisampled pair and resolves it into the single-sampled one, which the chain,
        // the refraction pass and the copy into the target read.
        const auto& multicolor = targets.GetMultisampledColor();
        const auto& multidepth = targets.GetMultisampledDepth();
        commands.AddResource(multicolor);
        commands.AddResource(multidepth);
        commands.TransitionLayout(multicolor, VK_IMAGE_LAYOUT_GENERAL, ColorOutput, ColorReadWrite, 0, 0, 1);
        commands.TransitionLayout(multidepth, VK_IMAGE_LAYOUT_GENERAL, DepthTests, DepthReadWrite, 0, 0, 1);
        // Resolves write in the colour-output stage, the depth's too.
        commands.TransitionLayout(color, VK_IMAGE_LAYOUT_GENERAL, ColorOutput, ColorReadWrite, 0, 0, 1);
        commands.TransitionLayout(depth, VK_IMAGE_LAYOUT_GENERAL, ColorOutput | DepthTests,
                                  VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | DepthReadWrite, 0, 0, 1);
        PassAttachments scene{multicolor->GetCore()->view, VK_IMAGE_LAYOUT_GENERAL, VkFormat(multicolor->GetFormat()),
                              multidepth->GetCore()->view, VK_IMAGE_LAYOUT_GENERAL};
        scene.samples = samples;
        scene.colorresolve = LevelZeroView(*color);
        scene.depthresolve = depth->GetCore()->view;
        return scene;
    }

    void RenderContext::CopyCameraOutput(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& output,
                                         VkImage destination, const VkRect2D& area, int destinationlayer)
    {
        commands.TransitionLayout(output, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                                  VK_ACCESS_2_TRANSFER_READ_BIT, 0, 0, 1);
        VkImageCopy region{};
        region.srcSubresource = {VkImageAspectFlags(output->GetAspectMask()), 0, 0, 1};
        region.dstSubresource = region.srcSubresource;
        region.dstSubresource.baseArrayLayer = uint32_t(destinationlayer);
        region.srcOffset = {area.offset.x, area.offset.y, 0};
        region.dstOffset = region.srcOffset;
        region.extent = {area.extent.width, area.extent.height, 1};
        vkCmdCopyImage(commands.GetHandle(), output->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // Back where it rests: the draws that follow see every texture of the global set in its rest layout.
        commands.TransitionLayout(output, output->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                  VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, 0, 0, 1);
    }

    bool RenderContext::RecordPostEffectPass(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass)
    {
        if (!pass.batches || !pass.camera || !pass.list)
            return false;
        const std::shared_ptr<CameraPassTargets> targets = pass.camera->GetPassTargets();
        // Targets made for another size than this frame's (a resize in between) wait for the next preparation.
        if (!targets || !targets->IsActive() || !OfSize(targets->GetResolvedColor(), size.x, size.y))
            return false;
        commands->AddResource(targets);
        const VkRect2D area = RecordCameraChain(commands, pass, *targets, size.x, size.y);
        if (area.extent.width == 0 || area.extent.height == 0)
            return true;

        // Only the camera's part of the image takes the result, so cameras drawn before it keep theirs.
        const VkCommandBuffer handle = commands->GetHandle();
        TransitionImage(handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, ColorOutput, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                        VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
        CopyCameraOutput(*commands, targets->GetOutput(), swapchainimages[imageindex], area);
        TransitionImage(handle, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                        VK_ACCESS_2_TRANSFER_WRITE_BIT, ColorOutput, ColorReadWrite);
        return true;
    }

    int RenderContext::TargetFace(const CameraPass& pass)
    {
        return pass.camera ? pass.camera->GetRenderTargetFace() : 0;
    }

    bool RenderContext::CanDrawInto(const RenderBuffer& target) const
    {
        const int count = target.CountColorAttachments();
        const auto& depth = target.GetDepthTexture();
        if (target.IsReleased() || count == 0 || !OfSize(depth, target.sizeref.x, target.sizeref.y) ||
            int(depth->GetFormat()) != int(device->depthformat) || !depth->GetCore())
            return false;
        for (int slot = 0; slot < count; ++slot)
        {
            const auto& texture = target.GetColorTexture(slot);
            const int level = target.colorsubresources[size_t(slot)].x;
            if (!texture->GetCore() || !target.colorviews[size_t(slot)] ||
                texture->GetMipmapWidth(level) != target.sizeref.x ||
                texture->GetMipmapHeight(level) != target.sizeref.y)
                return false;
        }
        return true;
    }

    void RenderContext::RecordTargetAttachments(const std::shared_ptr<GPUCommandBuffer>& commands,
                                                const CameraPass& pass)
    {
        RenderBuffer& target = *pass.target;
        const int face = TargetFace(pass);
        target.TransitionAttachments(commands, face, 1);
        RenderPipelineSettings formats;
        target.GetAttachmentFormats(formats);
        PassAttachments attachments{target.ColorLayerView(0, face), VK_IMAGE_LAYOUT_GENERAL,
                                    VkFormat(formats.colorformats[0]), target.DepthLayerView(face),
                                    target.depthattachment.imageLayout};
        attachments.width = target.sizeref.x;
        attachments.height = target.sizeref.y;
        attachments.depthtexture = target.GetDepthTexture();
        // Slots 1 to 4 take what the surface shaders write besides their colour (normal, metallic-roughness,
        // albedo, z-position); the shaders write nothing into slots above them, which keep their clear.
        constexpr int WrittenSlots = 5;
        const int count = target.CountColorAttachments();
        for (int slot = 1; slot < count; ++slot)
        {
            attachments.extras[size_t(slot - 1)] = target.ColorLayerView(slot, face);
            attachments.extraformats[size_t(slot - 1)] = VkFormat(formats.colorformats[size_t(slot)]);
            if (slot >= WrittenSlots)
                attachments.masked |= int32_t(1) << slot;
        }
        AttachCameraBuffers(*commands, pass, attachments, false);
        RecordPassInto(commands, pass, attachments);
    }

    void RenderContext::RecordTargetPass(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass)
    {
        RenderBuffer& target = *pass.target;
        // A face outside the target's layers is drawn nowhere (its camera was told when it took the target).
        const int face = TargetFace(pass);
        if (!CanDrawInto(target) || face < 0 || face >= target.CountLayers())
            return;
        const int targetwidth = target.sizeref.x, targetheight = target.sizeref.y;
        const int count = target.CountColorAttachments();
        const auto& color = target.GetColorTexture(0);
        const auto& depth = target.GetDepthTexture();
        commands->AddResource(pass.target);
        for (int slot = 0; slot < count; ++slot)
            commands->AddResource(target.GetColorTexture(slot));
        commands->AddResource(depth);
        // A camera whose chain runs draws through its own targets and copies its part of the chain's result into
        // the buffer's first colour (the level it attached), as a window's camera does into the image.
        const std::shared_ptr<CameraPassTargets> targets = pass.camera ? pass.camera->GetPassTargets() : nullptr;
        if (pass.keep)
        {
            // Nothing is drawn: the buffer shows what its camera drew last.
        }
        else if (targets && targets->IsActive() && OfSize(targets->GetResolvedColor(), targetwidth, targetheight) &&
                 targets->GetOutput()->GetFormat() == color->GetFormat() && target.colorsubresources[0].x == 0)
        {
            commands->AddResource(targets);
            const VkRect2D area = RecordCameraChain(commands, pass, *targets, targetwidth, targetheight);
            if (area.extent.width > 0 && area.extent.height > 0)
            {
                commands->TransitionLayout(color, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                                           VK_ACCESS_2_TRANSFER_WRITE_BIT, 0, face, 1);
                CopyCameraOutput(*commands, targets->GetOutput(), color->GetImage(), area, face);
                // The buffer's depth is the scene's, as if the camera had drawn straight into it.
                commands->TransitionLayout(depth, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                                           VK_ACCESS_2_TRANSFER_WRITE_BIT, 0, face, 1);
                CopyCameraOutput(*commands, targets->GetSceneDepth(), depth->GetImage(), area, face);
            }
            // The chain gives one picture: the further slots start again from their clear, as a camera drawing
            // straight into them would leave them where it draws nothing.
            if (pass.clearcolorbuffer)
                for (int slot = 1; slot < count; ++slot)
                    commands->ClearColor(target.GetColorTexture(slot), {});
        }
        else
            RecordTargetAttachments(commands, pass);

        if (!target.captures.empty())
            RecordTargetCaptureCopies(commands, pass.target);
        // Back where they rest: the draws that follow see every texture of the global set in its rest layout. A
        // capture reads layer 0, whichever face was drawn.
        const auto rest = [&](int layer) {
            for (int slot = 0; slot < count; ++slot)
            {
                const auto& texture = target.GetColorTexture(slot);
                commands->TransitionLayout(texture, texture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                           VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                                           target.colorsubresources[size_t(slot)].x, layer, 1);
            }
            commands->TransitionLayout(depth, depth->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                       VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, 0, layer, 1);
        };
        rest(face);
        if (face != 0)
            rest(0);
    }

    void RenderContext::RecordTargetCaptureCopies(const std::shared_ptr<GPUCommandBuffer>& commands,
                                                  const std::shared_ptr<RenderBuffer>& target)
    {
        const auto& texture = target->GetColorTexture(0);
        const int level = target->colorsubresources[0].x;
        commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT,
                                   VK_ACCESS_2_TRANSFER_READ_BIT, level, 0, 1);
        auto copy = ImageReadBack::Record(*commands, device, texture->GetImage(), texture->GetFormat(),
                                          target->sizeref.x, target->sizeref.y, level);
        if (!copy)
            Print("Error: A texture of format " + std::to_string(int(texture->GetFormat())) + " cannot be captured.");
        targetcaptures.push_back({target, std::move(copy)});
    }
}
