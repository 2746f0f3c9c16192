// The shadow maps of a frame, drawn before its cameras: every light whose shadow view in the visibility list is one
// its map does not show yet draws the view's shader batches, depth only, into its map (each cube face of a point
// light into its own layer); the maps are then made readable by the lighting of the camera passes. A map whose view
// has been drawn stays as it is until the culling thread lists a new view of the light (the light or a caster in
// its reach changed), so unchanged shadows cost nothing.

#include "render/frame/RenderContext.h"

#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/frame/CameraRenderFlags.h"
#include "render/frame/CameraPushBlock.h"
#include "render/vulkan/GPUBuffer.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/PassStages.h"
#include "render/RenderLight.h"
#include "render/RenderMesh.h"
#include "render/vulkan/RenderPipeline.h"
#include "render/RenderShader.h"
#include "render/RenderShaderFamily.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/RenderTextureCore.h"
#include "render/RenderWorld.h"

namespace Vornek::Render
{
    namespace
    {
        constexpr int ShadowPass = 2;
    }

    void RenderContext::RecordShadows(const std::shared_ptr<GPUCommandBuffer>& commands)
    {
        // The world's statistics count the shadow maps this frame draws: a map that still shows its light's view
        // costs nothing and is not counted.
        if (currentworld)
            currentworld->GetStats().shadows = 0;
        if (!visibilitylist || !device->descriptorset)
            return;
        std::vector<std::shared_ptr<RenderLight>> drawn;
        for (const auto& [key, view] : visibilitylist->cameralists)
        {
            auto light = std::dynamic_pointer_cast<RenderLight>(key.camera);
            if (!light || !light->IsNewShadowView(view))
                continue;
            if (light->IsHidden() || !light->GetShadowMap())
            {
                light->ConfirmShadowView(*view);
                continue;
            }
            if (drawn.empty())
                BindSceneResources(commands);
            commands->AddResource(view);
            RecordShadowMap(commands, *light, *view);
            light->MarkShadowViewDrawn(view);
            drawn.push_back(std::move(light));
            if (currentworld)
                ++currentworld->GetStats().shadows;
        }
        // The camera passes sample what was drawn.
        for (const auto& light : drawn)
            commands->TransitionLayout(light->GetShadowMap(), light->GetShadowMap()->GetRestLayout(),
                                       VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, 0,
                                       0, light->CountShadowFaces());
    }

    void RenderContext::RecordShadowMap(const std::shared_ptr<GPUCommandBuffer>& commands, RenderLight& light,
                                        const Culling::CameraVisibilityList& view)
    {
        const std::shared_ptr<RenderTexture>& map = light.GetShadowMap();
        const int faces = light.CountShadowFaces();
        const int size = map->GetMipmapWidth(0);
        // Drawn in the layout it is sampled in, so the attachment and the global set agree on it.
        commands->TransitionLayout(map, map->GetRestLayout(), DepthTests, DepthReadWrite, 0, 0, faces);
        const VkCommandBuffer handle = commands->GetHandle();

        CameraPushBlock block{};
        block[PUSH_CAMERA] = uint32_t(light.GetId());
        // Skinned casters are posed as the cameras see them.
        block[PUSH_ANIMATION] = uint32_t(animationslots[0]);
        block[PUSH_PREVIOUSANIMATION] = uint32_t(animationslots[1]);
        block[PUSH_INDEXOFFSET] = uint32_t(view.instancebase);
        block[PUSH_FLAGS] = CameraRenderFlags(view, &light, true);
        block[PUSH_WIDTH] = uint32_t(size);
        block[PUSH_HEIGHT] = uint32_t(size);
        block[PUSH_PROJECTION] = uint32_t(light.GetProjectionMode());
        block[PUSH_LIGHTGRID] = uint32_t(-1);
        const std::vector<VkImageView>& layers = map->GetCore()->subresourceviews;
        for (int face = 0; face < faces; ++face)
        {
            BeginClearedFace(handle, size, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED, layers.at(size_t(face)),
                             map->GetRestLayout());
            block[PUSH_FACE] = uint32_t(face);
            for (const auto& batches : view.shaderbatches)
                for (const auto& [key, batch] : batches)
                    RecordShadowBatch(commands, light, batch, key, block);
            vkCmdEndRendering(handle);
        }
    }

    void RenderContext::RecordShadowBatch(const std::shared_ptr<GPUCommandBuffer>& commands, const RenderLight& light,
                                          const Culling::ShaderBatch& batch, const RenderPipelineSettings& key,
                                          CameraPushBlock& block)
    {
        if (batch.drawcount <= 0 || key.blend)
            return;
        const auto formats = [&light](RenderPipelineSettings& settings) {
            settings.colorcount = 0;
            settings.colorformats = {};
            settings.depthformat = int32_t(light.GetShadowMap()->GetFormat());
            settings.depthwrite = true;
            settings.depthtest = true;
            settings.polygonmode = 0;
            settings.sortkeyd = true;
        };
        RenderPipelineSettings settings;
        if (!BindBatchPipeline(commands, batch, key, ShadowPass, 0, formats, settings))
            return;
        const VkCommandBuffer handle = commands->GetHandle();
        const Vec2 bias = light.GetDescriptor().shadowbias;
        vkCmdSetDepthBias(handle, bias.x, 0.0f, bias.y);
        vkCmdPushConstants(handle, device->pipelinelayout, VK_SHADER_STAGE_ALL, 0, uint32_t(block.size() * 4),
                           block.data());
        RecordDraws(handle, batch);
    }
}
