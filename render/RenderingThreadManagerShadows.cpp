/*
 * Readies shadow maps and view matrices for the lights and probes of the current render world.
 * Lights are found through the camera lists of its visibility list, probes through the render
 * world itself. The probe step runs last and relies on the device and list having been checked by
 * the light step.
 */
#include "render/RenderingThreadManager.h"

#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/RenderLight.h"
#include "render/RenderWorld.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/RenderTexture.h"

namespace Vornek::Core
{
    void RenderingThreadManager::PrepareShadowMaps(Render::RenderContext& context)
    {
        const auto& list = currentrenderworld->visibilitylist;
        if (!device || !list)
            return;
        bool made = false;
        for (const auto& [key, view] : list->cameralists)
        {
            // The lists of ordinary cameras give null here, and probes are left to PrepareProbes.
            auto* light = dynamic_cast<Render::RenderLight*>(key.camera.get());
            if (!light || light->IsProbe() || !light->IsNewShadowView(view))
                continue;
            // Taken before CreateShadowMaps, so a map that is kept leaves `made` false and the
            // texture set alone.
            const Render::RenderTexture* before = light->GetShadowMap().get();
            if (!light->CreateShadowMaps(*device))
                continue;
            made = made || light->GetShadowMap().get() != before;
            light->UpdateShadowProjection();
        }
        // The global set shows new maps only once it is written again.
        if (made)
            context.ResetTextureSet();
        PrepareProbes(context, *list);
    }

    void RenderingThreadManager::PrepareProbes(Render::RenderContext& context, const Culling::VisibilityList& list)
    {
        for (const auto& probe : currentrenderworld->GetProbes())
        {
            // Readied for the shaders with the frame's transfers, before anything draws into them.
            context.AddFreshTargets(probe->CreateProbeTextures(*device));
            // A probe without a list still has its textures made above; only its matrices wait for
            // a new view.
            if (const auto view = list.Find(probe.get()); view && probe->IsNewShadowView(view))
                probe->UpdateShadowProjection();
        }
    }
}
