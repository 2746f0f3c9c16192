// A camera's pass of the frame: its visible shader batches, each drawn with the pipeline its family's shader makes
// for the batch's settings and the window's attachments, from the visibility list's indirect draw records. A probe's
// capture draws its view the same way into each face of its cube.

#include "render/frame/RenderContext.h"

#include <algorithm>

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/RenderCamera.h"
#include "render/RenderLight.h"
#include "render/RenderMesh.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/CameraPyramid.h"
#include "render/frame/CameraRenderFlags.h"
#include "render/frame/FullscreenPass.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PassStages.h"
#include "render/vulkan/RenderPipeline.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/vulkan/TwinTrace.h"

#include <string>

namespace Vornek::Render
{
    std::shared_ptr<RenderShader> RenderContext::ManagerShader(int slot)
    {
        Core::GameEngine* engine = Core::PeekGameEngine();
        if (!engine || !engine->renderingthread || slot < 0 || size_t(slot) >= engine->renderingthread->shaders.size())
            return nullptr;
        return engine->renderingthread->shaders[size_t(slot)];
    }

    bool RenderContext::DrawsFromUploadedList(const CameraPass& pass)
    {
        Core::GameEngine* engine = Core::PeekGameEngine();
        // The uploaded instance words are those of the visibility list whose first camera's list has the manager's
        // serial: an older list's words are no longer there, and its batches would find other lists' words.
        return !pass.list || !engine || !engine->renderingthread ||
               pass.list->serial >= engine->renderingthread->listserial;
    }

    void RenderContext::RecordCamera(const std::shared_ptr<GPUCommandBuffer>& commands, const CameraPass& pass,
                                     const VkRect2D& area, int targetwidth, int targetheight)
    {
        if (!pass.list || !pass.camera || !visibilitylist || !device->descriptorset || !DrawsFromUploadedList(pass))
            return;
        const VkCommandBuffer handle = commands->GetHandle();
        // The camera's viewport as it is; only the scissor is kept inside the target.
        VkViewport viewport{0, 0, float(targetwidth), float(targetheight), 0, 1};
        if (pass.camera->HasViewport())
        {
            const iVec4& rect = pass.camera->GetViewport();
            viewport = {float(rect.x), float(rect.y), float(rect.z), float(rect.w), 0, 1};
        }
        vkCmdSetViewport(handle, 0, 1, &viewport);
        vkCmdSetScissor(handle, 0, 1, &area);

        BindSceneResources(commands);
        commands->AddResource(pass.list);

        CameraPushBlock block{};
        block[PUSH_CAMERA] = uint32_t(pass.camera->GetId());
        block[PUSH_ANIMATION] = uint32_t(animationslots[0]);
        block[PUSH_PREVIOUSANIMATION] = uint32_t(animationslots[1]);
        block[PUSH_INDEXOFFSET] = uint32_t(pass.list->instancebase);
        block[PUSH_FLAGS] = CameraRenderFlags(*pass.list, pass.camera.get(), false);
        block[PUSH_WIDTH] = uint32_t(targetwidth);
        block[PUSH_HEIGHT] = uint32_t(targetheight);
        block[PUSH_PROJECTION] = uint32_t(pass.camera->GetProjectionMode());
        if (pass.camera->HasViewport())
        {
            block[PUSH_VIEWWIDTH] = uint32_t(std::max(pass.camera->GetViewport().z, 0));
            block[PUSH_VIEWHEIGHT] = uint32_t(std::max(pass.camera->GetViewport().w, 0));
        }
        block[PUSH_ENVIRONMENT] = pass.camera->GetEnvironmentMode() == 2 ? 1u : 0u;
        block[PUSH_LIGHTGRID] = uint32_t(pass.list->lightgridoffset);
        if (drawnbatches == PassBatches::Refracting)
        {
            block[PUSH_REFRACTIONDEPTH] = drawoutputdepth ? uint32_t(drawoutputdepth->GetSlot()) : 0u;
            block[PUSH_REFRACTIONEXTRA0] = uint32_t(-1);
            block[PUSH_REFRACTIONEXTRA1] = uint32_t(-1);
        }
        const auto& pyramid = pass.camera->GetPyramid();
        if (pass.camera->HasPyramid() && pyramid && drawdepth && pyramid->Fits(*drawdepth))
        {
            commands->AddResource(pyramid);
            block[PUSH_DEPTH] = uint32_t(drawdepth->GetSlot());
            block[PUSH_DEPTHHISTORY] = uint32_t(pyramid->GetReadHistory(currentframe)->GetSlot());
            block[PUSH_PYRAMID] = uint32_t(pyramid->GetPyramid()->GetSlot());
        }
        for (const auto& [key, batch] : pass.list->shaderbatches[0])
        {
            if ((drawnbatches == PassBatches::Opaque && key.blend) ||
                (drawnbatches == PassBatches::Refracting && !key.blend))
                continue;
            // The pre-pass lays down only the depth that the batches would write themselves.
            if (drawdepthstage == DepthStage::Prepass && (key.blend || !key.depthwrite))
                continue;
            RecordBatch(commands, batch, key, block);
        }
    }

    void RenderContext::RecordProbeCapture(const std::shared_ptr<GPUCommandBuffer>& commands, RenderLight& probe,
                                           const Culling::CameraVisibilityList& view)
    {
        const std::shared_ptr<RenderTexture>& capture = probe.GetProbeCapture();
        const std::shared_ptr<RenderTexture>& depth = probe.GetProbeDepth();
        const int side = capture->GetMipmapWidth(0);
        const VkCommandBuffer handle = commands->GetHandle();
        BindSceneResources(commands);
        commands->TransitionLayout(capture, capture->GetRestLayout(), ColorOutput, ColorReadWrite, 0, 0, 6);
        drawformat = VkFormat(capture->GetFormat());
        drawextraformats = {};
        drawmasked = 0;
        drawwireframe = false;
        // A probe's record holds no fog where the shaders look for it: they keep their default path.
        drawfogless = false;
        drawnbatches = PassBatches::All;

        CameraPushBlock block{};
        block[PUSH_CAMERA] = uint32_t(probe.GetId());
        block[PUSH_ANIMATION] = uint32_t(animationslots[0]);
        block[PUSH_PREVIOUSANIMATION] = uint32_t(animationslots[1]);
        block[PUSH_INDEXOFFSET] = uint32_t(view.instancebase);
        block[PUSH_WIDTH] = uint32_t(side);
        block[PUSH_HEIGHT] = uint32_t(side);
        block[PUSH_PROJECTION] = 2;
        block[PUSH_LIGHTGRID] = uint32_t(view.lightgridoffset);
        // A probe's view is a light's: its flags start from the probe pass (1) with the light's. Its shaders (the
        // family's probe pass) light it from every light of its view, in the grid's first cell.
        const uint32_t flags = 1u | CameraRenderFlags(view, &probe, true);
        drawprobe = true;
        for (int face = 0; face < 6; ++face)
        {
            // One depth texture serves the faces one after another.
            commands->TransitionLayout(depth, depth->GetRestLayout(), DepthTests, DepthReadWrite, 0, 0, 1);
            BeginClearedFace(handle, side, capture->GetCore()->subresourceviews.at(size_t(face * capture->CountMipmaps())),
                             capture->GetRestLayout(), depth->GetCore()->view, depth->GetRestLayout());
            block[PUSH_FACE] = uint32_t(face);
            block[PUSH_FLAGS] = flags;
            // Static surfaces are filed apart from the others in a light's view; the capture shows both.
            for (const auto& batches : view.shaderbatches)
                for (const auto& [key, batch] : batches)
                    RecordBatch(commands, batch, key, block);
            vkCmdEndRendering(handle);
        }
        drawprobe = false;
        // Its lower levels, for the filter's wide footprints.
        if (capture->CountMipmaps() > 1)
            commands->GenerateMipmaps(capture, 0, 6);
        for (int level = 0; level < capture->CountMipmaps(); ++level)
            commands->TransitionLayout(capture, capture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                       VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, level, 0, 6);
    }

    void RenderContext::RecordBatch(const std::shared_ptr<GPUCommandBuffer>& commands,
                                    const Culling::ShaderBatch& batch, const RenderPipelineSettings& key,
                                    CameraPushBlock& block)
    {
        if (batch.drawcount <= 0)
            return;
        const bool refracting = drawnbatches == PassBatches::Refracting;
        const bool depthonly = drawdepthstage == DepthStage::Prepass;
        // Batches the pre-pass drew find their own depth there; the others are drawn as they would be without it.
        const bool overprepass = drawdepthstage == DepthStage::OverPrepass && key.depthwrite && !key.blend;
        const auto formats = [this, refracting, depthonly, overprepass](RenderPipelineSettings& settings) {
            if (overprepass)
            {
                settings.depthcompare = VK_COMPARE_OP_EQUAL;
                settings.depthwrite = false;
            }
            settings.colorcount = refracting ? 2 : 1;
            settings.colorformats = {};
            settings.colorformats[0] = int32_t(drawformat);
            settings.colorformats[1] = refracting ? int32_t(drawsecondformat) : 0;
            for (size_t n = 0; n < drawextraformats.size() && !refracting; ++n)
                if (drawextraformats[n] != VK_FORMAT_UNDEFINED)
                {
                    settings.colorformats[n + 1] = int32_t(drawextraformats[n]);
                    settings.colorcount = int32_t(n + 2);
                }
            settings.maskedcolors = refracting ? 0 : drawmasked;
            settings.depthformat = device->depthformat;
            settings.samples = drawsamples;
            // What is drawn last (overlays) keeps its fill.
            if (drawwireframe && !settings.drawlast)
                settings.polygonmode = VK_POLYGON_MODE_LINE;
            if (drawfogless)
                settings.omitted |= OMIT_FOG;
            if (settings.blend)
                settings.depthtest = true;
            // Refracting surfaces are tested against the scene's depth and write theirs into the copy they draw over.
            if (refracting)
                settings.depthwrite = settings.depthtest = true;
            // The pre-pass has the colour pass's attachments and writes none of them.
            if (depthonly)
            {
                settings.maskedcolors = int32_t((1u << uint32_t(settings.colorcount)) - 1u);
                settings.sortkeyd = true;
            }
        };
        RenderPipelineSettings settings;
        // The pre-pass takes the family's depth shaders, or its colour shaders where it has none (their colour goes
        // nowhere; their discards still apply). Without clip distances it takes the colour shaders, whose fragment
        // stage cuts clip regions.
        // A probe's capture takes the family's probe shaders. Blended batches of a refracting camera (drawn in its
        // refraction pass only) take the colour pass's transparent entries, any other batch its plain ones.
        const int familypass = drawprobe                           ? RenderShaderFamily::ProbePass
                               : depthonly && device->clipdistance ? 1
                                                                   : 0;
        if (!BindBatchPipeline(commands, batch, key, familypass, refracting && key.blend ? 1 : 0, formats, settings,
                               depthonly ? 0 : -1))
            return;
        ReportBatch(familypass, settings);
        const VkCommandBuffer handle = commands->GetHandle();
        if (settings.blend)
            block[PUSH_FLAGS] |= RENDER_BLEND;
        vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, uint32_t(block.size() * 4),
                           block.data());
        RecordDraws(handle, batch);
    }

    void RenderContext::RecordCameraPyramid(GPUCommandBuffer& commands, const RenderCamera& camera,
                                            const std::shared_ptr<RenderTexture>& depth)
    {
        const auto& pyramid = camera.GetPyramid();
        if (!camera.HasPyramid() || !pyramid || !depth || !pyramid->Fits(*depth))
            return;
        commands.AddResource(pyramid);
        // The frame's shaders may have read the history and the pyramid about to be written (through the global
        // set, which the command buffer's tracking does not see), and so may the frame before.
        commands.MemoryBarrier(VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                               VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                               VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                               VK_ACCESS_2_TRANSFER_WRITE_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT);
        pyramid->RecordHistory(commands, depth, currentframe);
        pyramid->RecordPyramid(commands, *GetFullscreenPass(), currentframe,
                               ManagerShader(Core::RenderingThreadManager::SHADER_PYRAMIDREDUCE),
                               ManagerShader(Core::RenderingThreadManager::SHADER_PYRAMIDCOPY));
    }

    void RenderContext::ReportFrame(size_t windowcameras) const
    {
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderContext::RecordFrame", TwinText(unsigned(windowcameras)));
    }

    void RenderContext::ReportPass(const char* kind, uint32_t colorcount, const VkRenderingAttachmentInfo* depth) const
    {
        if (!IsTwinTraceOn())
            return;
        const std::string stored = !depth                                          ? "none"
                                   : depth->storeOp == VK_ATTACHMENT_STORE_OP_STORE ? "kept"
                                                                                   : "dropped";
        ReportTwinCall(this, "RenderContext::BeginPass", TwinArguments(std::string(kind), colorcount, stored));
    }

    void RenderContext::ReportBatch(int familypass, const RenderPipelineSettings& settings) const
    {
        if (IsTwinTraceOn())
            ReportTwinCall(this, "RenderContext::DrawBatch",
                           TwinArguments(familypass, settings.blend, settings.depthwrite, int(settings.depthcompare),
                                         settings.colorcount));
    }
}
