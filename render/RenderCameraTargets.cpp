// A render camera's targets for the frame: the scene and the buffers its post effects read, and their chain.

#include "render/RenderCamera.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "culling/CameraVisibilityList.h"
#include "render/CameraPassTargets.h"
#include "render/RenderContext.h"
#include "render/RenderTexture.h"
#include "render/RenderingThreadManager.h"

namespace Vornek::Render
{
    namespace
    {
        std::shared_ptr<RenderPostEffect> RefractionEffect()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine && engine->renderingthread ? engine->renderingthread->refraction : nullptr;
        }
    }

    void RenderCamera::PrepareRenderTargets(RenderContext& context, const Culling::CameraVisibilityList& list)
    {
        const bool refracting = list.refraction && refraction;
        if (!passtargets)
        {
            // A camera that never asked for any keeps drawing straight into its target.
            if (posteffects.empty() && !refracting)
                return;
            passtargets = std::make_shared<CameraPassTargets>(context.GetFullscreenPass());
        }
        CameraPassTargets::Request request;
        request.effects = posteffects;
        request.refraction = RefractionEffect();
        request.refracting = refracting;
        const RenderBuffer& sized = target ? *target : context;
        request.width = sized.GetBufferWidth();
        request.height = sized.GetBufferHeight();
        request.outputformat = int(context.GetColorFormat());
        if (const auto& depth = context.GetDepthTexture())
            request.depthformat = int(depth->GetFormat());
        context.AddFreshTargets(passtargets->Prepare(request));
    }
}
