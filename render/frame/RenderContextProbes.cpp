// The probes of a frame, recorded after the shadow maps and before the cameras: a probe whose view in the
// visibility list is one its cube does not show yet draws it into its six faces, and the maps the surfaces inside
// its box are lit with are filtered from the cube once it changed (or, for a given cube map, once its pixels are all
// there). A capture made while a cascade of a directional light it shows had no map yet is made again once that
// map is there.

#include "render/frame/RenderContext.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "culling/CameraVisibilityList.h"
#include "culling/VisibilityList.h"
#include "render/RenderLight.h"
#include "render/RenderWorld.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/EnvironmentFilter.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/GPUDevice.h"

namespace Vornek::Render
{
    void RenderContext::RecordProbes(const std::shared_ptr<GPUCommandBuffer>& commands)
    {
        Core::GameEngine* engine = Core::PeekGameEngine();
        if (!currentworld || !device->descriptorset || !engine || !engine->renderingthread)
            return;
        const auto& filtershader = engine->renderingthread->shaders[Core::RenderingThreadManager::SHADER_IBLFILTER];
        for (const auto& probe : currentworld->GetProbes())
        {
            EnvironmentFilter* filter = probe->GetProbeFilter();
            if (!filter || probe->IsHidden())
                continue;
            const auto view = visibilitylist ? visibilitylist->Find(probe.get()) : nullptr;
            // A probe given its cube map draws nothing: its view is answered as drawn.
            if (view && !probe->GetProbeCapture() && probe->IsNewShadowView(view))
                probe->ConfirmShadowView(*view);
            if (view && probe->GetProbeCapture() && probe->IsNewShadowView(view))
            {
                commands->AddResource(view);
                RecordProbeCapture(commands, *probe, *view);
                probe->MarkShadowViewDrawn(view);
                probe->MarkProbeCaptured(*view);
                filter->Refilter();
            }
            else
                probe->RefreshForArrivedShadowMaps();
            if (probe->HasProbeCube())
                filter->Record(*commands, *GetFullscreenPass(), filtershader);
        }
    }
}
