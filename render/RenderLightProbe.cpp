// A probe's capture of its surroundings and the lighting maps filtered from it: a cube map drawn from the probe's
// position (its six faces with the face matrices of the record, a depth texture shared by the faces), its mip
// chain, and the diffuse and specular maps the surfaces inside the probe's box are lit with.

#include "render/RenderLight.h"

#include "culling/CameraVisibilityList.h"
#include "render/frame/EnvironmentFilter.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"

#include <algorithm>

namespace Vornek::Render
{
    namespace
    {
        constexpr int ProbeType = 0;
        constexpr int CaptureFormat = 97; // RGBA 16-bit float

        // Levels down to 1 x 1, so the filter reads every footprint it needs.
        int CountLevels(int side)
        {
            int levels = 1;
            while ((side >> levels) > 0)
                ++levels;
            return levels;
        }

        std::shared_ptr<RenderTexture> MakeTarget(TextureType type, int format, int side, int faces, int levels)
        {
            auto texture = std::make_shared<RenderTexture>();
            const auto flags = TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V | TEXTURE_CLAMP_W);
            if (!texture->Initialize(type, TextureFormat(format), side, side, 1, 0, levels > 1, faces, flags,
                                     TEXTURE_LINEAR_FILTER, levels))
                return nullptr;
            return texture;
        }
    }

    void RenderLight::RetireProbeTargets()
    {
        RetireAfterFrames(std::move(probecapture));
        RetireAfterFrames(std::move(probedepth));
        RetireAfterFrames(std::move(probefilter));
        probecapture.reset();
        probedepth.reset();
        probefilter.reset();
        probecaptured = false;
    }

    void RenderLight::MarkProbeCaptured(const Culling::CameraVisibilityList& view)
    {
        probecaptured = true;
        ++probecaptures;
        recapturepending = false;
        awaitedmaps.clear();
        for (const auto& entry : view.directionallights)
        {
            const auto directional = entry.lock();
            if (!directional)
                continue;
            for (const auto& cascade : directional->linkedlights)
                if (cascade && cascade->CastsShadowMap() && !cascade->GetShadowMap())
                    awaitedmaps.push_back(cascade);
        }
    }

    void RenderLight::RefreshForArrivedShadowMaps()
    {
        bool arrived = false;
        std::erase_if(awaitedmaps, [&arrived](const std::weak_ptr<RenderLight>& entry) {
            const auto cascade = entry.lock();
            // A cascade gone or told to cast no shadow leaves the capture as it should be.
            if (!cascade || !cascade->CastsShadowMap())
                return true;
            arrived = arrived || cascade->GetShadowMap() != nullptr;
            return false;
        });
        if (!arrived)
            return;
        // The new capture takes stock of the cascades again.
        awaitedmaps.clear();
        recapturepending = true;
        InvalidateShadows();
    }

    bool RenderLight::IsProbe() const
    {
        return lighttype == ProbeType;
    }

    std::vector<std::shared_ptr<RenderTexture>> RenderLight::CreateProbeTextures(GPUDevice& gpu)
    {
        std::vector<std::shared_ptr<RenderTexture>> made;
        if (!IsProbe())
            return made;
        if (probetexture)
        {
            // A given cube map is what the probe shows: nothing to draw into.
            if (probecapture)
                RetireProbeTargets();
        }
        else if (proberendertexture)
        {
            // The probe captures into the texture it was given (its faces, at its size), with a depth texture of
            // that size beside it.
            if (probecapture != proberendertexture)
            {
                RetireProbeTargets();
                probecapture = proberendertexture;
                probedepth = MakeTarget(TEXTURE_2D, gpu.depthformat, probecapture->GetMipmapWidth(0), 1, 1);
                drawnview.reset();
                if (!probedepth)
                {
                    probecapture.reset();
                    return made;
                }
                made = {probedepth};
            }
        }
        else
        {
            const int side = std::clamp(shadowmapsize, 1, int(gpu.limits.maxImageDimensionCube));
            if (!probecapture || probecapture->GetMipmapWidth(0) != side)
            {
                // The frames in flight may still sample the old cube and the maps filtered from it.
                RetireProbeTargets();
                probecapture = MakeTarget(TEXTURE_CUBE, CaptureFormat, side, 6, CountLevels(side));
                probedepth = MakeTarget(TEXTURE_2D, gpu.depthformat, side, 1, 1);
                drawnview.reset();
                if (!probecapture || !probedepth)
                {
                    probecapture.reset();
                    probedepth.reset();
                    return made;
                }
                made = {probecapture, probedepth};
            }
        }
        if (!probefilter)
            probefilter = std::make_shared<EnvironmentFilter>();
        for (auto& texture : probefilter->Prepare(probetexture ? probetexture : probecapture))
            made.push_back(std::move(texture));
        // The record names the maps once they are filtered; until then the surfaces keep the world's.
        const auto diffuse = probefilter->GetDiffuse(), specular = probefilter->GetSpecular();
        const std::array<int, 2> slots{specular ? specular->GetSlot() : -1, diffuse ? diffuse->GetSlot() : -1};
        if (slots != probeslots)
        {
            probeslots = slots;
            Invalidate();
        }
        return made;
    }
}
