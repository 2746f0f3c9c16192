// A light's shadow map and the GPU record the lighting shaders read of it: one depth map (six layers for a point
// light's cube faces) made on the render thread when a shadow view of the light first arrives, the world-to-clip
// matrix of each face, and the light words (kind, range, cone, map slot).

#include "render/RenderLight.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "culling/CameraVisibilityList.h"
#include "culling/CullingLight.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"
#include "render/vulkan/VulkanResult.h"

#include <algorithm>
#include <cmath>

namespace Vornek::Render
{
    namespace
    {
        constexpr int ProbeType = 0, SpotType = 1, BoxType = 3, PointType = 4;
        constexpr double DegreesToRadians = 0.017453286279273523;
        // The compare sampler of the bindless shadow arrays (the texture flag the render texture reads as such).
        constexpr int ShadowTextureFlag = 0x20;
        // Spot cones are kept inside this range: 0 degrees has no area, 90 and more no projection.
        constexpr float SmallestCone = 0.01f, LargestCone = 89.9f;

        // Pitch, yaw and roll of the cube faces +X, -X, +Y, -Y, +Z, -Z.
        constexpr float FaceRotations[6][3] = {{0, 90, 0}, {0, -90, 0}, {-90, 0, 0}, {90, 0, 0}, {0, 0, 0}, {0, 180, 0}};

        Core::RenderingThreadManager* Manager()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine ? engine->renderingthread.get() : nullptr;
        }
    }

    float ClampedConeAngle(float degrees)
    {
        if (!std::isfinite(degrees))
            return LargestCone;
        return std::clamp(degrees, SmallestCone, LargestCone);
    }

    bool RenderLight::CastsShadowMap() const
    {
        return shadows && (lighttype == SpotType || lighttype == BoxType || lighttype == PointType);
    }

    int RenderLight::CountShadowFaces() const
    {
        return lighttype == PointType || lighttype == ProbeType ? 6 : 1;
    }

    bool RenderLight::CreateShadowMaps(GPUDevice& gpu)
    {
        const int size = std::min(shadowmapsize, int(gpu.limits.maxImageDimension2D));
        if (!CastsShadowMap() || size < 1)
        {
            ReleaseShadowMaps();
            return false;
        }
        const int faces = CountShadowFaces();
        if (shadowmap && shadowmap->GetMipmapWidth(0) == size && shadowmap->CountFaces() == faces)
            return true;
        ReleaseShadowMaps();
        auto texture = std::make_shared<RenderTexture>();
        const auto flags = TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V | TEXTURE_CLAMP_W |
                                        ShadowTextureFlag);
        if (!texture->Initialize(faces == 6 ? TEXTURE_CUBE : TEXTURE_2D, TEXTURE_DEPTH, size, size, 1, 0, false, faces,
                                 flags, TEXTURE_LINEAR_FILTER, 1))
            return false;
        // Cleared to the far plane and left where shaders sample it, before the global set shows it.
        auto commands = std::make_shared<GPUCommandBuffer>(gpu.commandpool);
        commands->Begin();
        commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_CLEAR_BIT,
                                   VK_ACCESS_2_TRANSFER_WRITE_BIT, 0, 0, faces);
        const VkClearDepthStencilValue far{1.0f, 0};
        const VkImageSubresourceRange range{VkImageAspectFlags(texture->GetAspectMask()), 0, 1, 0, uint32_t(faces)};
        vkCmdClearDepthStencilImage(commands->GetHandle(), texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                    &far, 1, &range);
        commands->TransitionLayout(texture, texture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                   VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, 0, 0, faces);
        commands->End();
        gpu.SubmitAndWait(commands);
        shadowmap = std::move(texture);
        drawnview.reset();
        Invalidate();
        return true;
    }

    void RenderLight::RetireAfterFrames(std::shared_ptr<Object> target)
    {
        if (!target)
            return;
        if (Core::RenderingThreadManager* manager = Manager())
            manager->RetireAfterUse(std::move(target));
    }

    void RenderLight::ReleaseShadowMaps()
    {
        if (!shadowmap)
            return;
        // Frames in flight may still sample it.
        RetireAfterFrames(shadowmap);
        shadowmap.reset();
        drawnview.reset();
        Invalidate();
    }

    bool RenderLight::IsNewShadowView(const std::shared_ptr<Culling::CameraVisibilityList>& view) const
    {
        if (!view)
            return false;
        const std::weak_ptr<Culling::CameraVisibilityList> candidate = view;
        return drawnview.owner_before(candidate) || candidate.owner_before(drawnview);
    }

    void RenderLight::MarkShadowViewDrawn(const std::shared_ptr<Culling::CameraVisibilityList>& view)
    {
        drawnview = view;
        ConfirmShadowView(*view);
    }

    void RenderLight::ConfirmShadowView(const Culling::CameraVisibilityList& view) const
    {
        PostToCullingLight([request = view.shadowrequest](Culling::CullingLight& twin) { twin.ShadowViewDrawn(request); });
    }

    Vec2 RenderLight::FaceHalfExtents(size_t face, float nearrange) const
    {
        // A scaled light stretches its six views like its node: each face's half extents at the near plane are
        // the scales of the two axes across it over the scale of the axis it looks along.
        const Vec3 scale = targetmatrix.GetScale();
        if (!(scale.x > 0.0f) || !(scale.y > 0.0f) || !(scale.z > 0.0f))
            return Vec2(nearrange, nearrange);
        const size_t axis = face / 2;
        if (axis == 0)
            return Vec2(nearrange * scale.z / scale.x, nearrange * scale.y / scale.x);
        if (axis == 1)
            return Vec2(nearrange * scale.x / scale.y, nearrange * scale.z / scale.y);
        return Vec2(nearrange * scale.x / scale.z, nearrange * scale.y / scale.z);
    }

    void RenderLight::UpdateShadowProjection()
    {
        const float farrange = range.y;
        // A perspective view needs a near plane in front of the light.
        const float nearrange = std::max({range.x, farrange * 1e-4f, 0.01f});
        if (!(farrange > nearrange))
            return;
        const Mat4 placement = rendermatrix.Normalize();
        if (lighttype == SpotType)
        {
            const float h = nearrange * float(std::tan(double(ClampedConeAngle(descriptor.coneangles.x)) * DegreesToRadians));
            facematrices[0] = ToVulkanClip(Mat4().MakeFrustum(-h, h, -h, h, nearrange, farrange)) * placement.Inverse();
        }
        else if (lighttype == BoxType)
        {
            const float w = std::max(descriptor.coneangles.x, 1e-3f) * 0.5f;
            const float h = std::max(descriptor.coneangles.y, 1e-3f) * 0.5f;
            facematrices[0] = ToVulkanClip(Mat4().MakeOrthographic(-w, w, h, -h, -range.x, -range.y)) * placement.Inverse();
        }
        else if (lighttype == PointType || lighttype == ProbeType)
        {
            for (size_t face = 0; face < 6; ++face)
            {
                const Vec2 half = FaceHalfExtents(face, nearrange);
                const Mat4 projection =
                    ToVulkanClip(Mat4().MakeFrustum(-half.x, half.x, -half.y, half.y, nearrange, farrange));
                Mat4 view;
                view.SetRotation(FaceRotations[face][0], FaceRotations[face][1], FaceRotations[face][2]);
                view.t = Vec4(rendermatrix.GetTranslation(), 1.0f);
                facematrices[face] = projection * view.Inverse();
            }
        }
        Invalidate();
    }

    void RenderLight::SetShadows(bool value)
    {
        const bool changed = value != shadows;
        RenderNode::SetShadows(value);
        if (!changed)
            return;
        if (!value)
            ReleaseShadowMaps();
        else
            InvalidateShadows();
    }
}
