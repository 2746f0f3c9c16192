// A render camera's targets for the frame: the scene and the buffers its post effects read, and their chain.

#include "render/RenderCamera.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "culling/CameraVisibilityList.h"
#include "render/RenderingThreadManager.h"
#include "render/frame/CameraPassTargets.h"
#include "render/frame/CameraPyramid.h"
#include "render/frame/RenderContext.h"
#include "render/vulkan/GPUDevice.h"
#include "render/vulkan/GPUDeviceHost.h"
#include "render/vulkan/RenderTexture.h"

namespace Vornek::Render
{
    namespace
    {
        std::shared_ptr<RenderPostEffect> RefractionEffect()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine && engine->renderingthread ? engine->renderingthread->refraction : nullptr;
        }

        // The count the camera draws with on this device (0: single-sampled).
        int DeviceSamples(int wanted)
        {
            const std::shared_ptr<GPUDevice> device = GetGPUDevice();
            return device ? CameraPassTargets::UsableSamples(wanted, device->maxsamples, device->limits) : 0;
        }

        std::shared_ptr<RenderPostEffect> GammaEffect()
        {
            Core::GameEngine* engine = Core::PeekGameEngine();
            return engine && engine->renderingthread ? engine->renderingthread->gammaeffect : nullptr;
        }
    }

    void RenderCamera::PrepareRenderTargets(RenderContext& context, const Culling::CameraVisibilityList& list)
    {
        PreparePyramid(context);
        const bool refracting = list.refraction && refraction;
        // Gamma is applied once per pixel, to the picture as the chain leaves it.
        const std::shared_ptr<RenderPostEffect> gammaeffect = gamma > 0.0f && gamma != 1.0f ? GammaEffect() : nullptr;
        const int drawsamples = samples > 1 ? DeviceSamples(samples) : 0;
        if (!passtargets)
        {
            // A camera that never asked for any keeps drawing straight into its target.
            if (posteffects.empty() && !refracting && !extrabuffers && !gammaeffect && drawsamples == 0)
                return;
            passtargets = std::make_shared<CameraPassTargets>(context.GetFullscreenPass());
        }
        CameraPassTargets::Request request;
        request.effects = posteffects;
        request.parameterblocks = GetPostEffectBlocks();
        request.refraction = RefractionEffect();
        request.refracting = refracting;
        request.gamma = gammaeffect;
        request.extrabuffers = extrabuffers;
        request.samples = drawsamples;
        const RenderBuffer& sized = target ? *target : context;
        request.width = sized.sizeref.x;
        request.height = sized.sizeref.y;
        // The chain ends in a texture the camera's part is copied from, in the format of what it is copied into.
        const auto targetcolor = target ? target->GetColorTexture(0) : nullptr;
        request.outputformat = targetcolor ? int(targetcolor->GetFormat()) : int(context.GetColorFormat());
        // Before the window's first frame its depth texture does not exist yet: the scene's depth then takes the
        // device's depth format, the one the window's will have.
        const auto& depth = context.GetDepthTexture();
        request.depthformat = depth ? int(depth->GetFormat()) : int(TEXTURE_DEPTH);
        context.AddFreshTargets(passtargets->Prepare(request));
    }

    void RenderCamera::PreparePyramid(RenderContext& context)
    {
        if (!pyramid)
        {
            pyramidtargets.reset();
            return;
        }
        if (!pyramidtargets)
            pyramidtargets = std::make_shared<CameraPyramid>();
        const RenderBuffer& sized = target ? *target : context;
        const auto& depth = context.GetDepthTexture();
        context.AddFreshTargets(pyramidtargets->Prepare(sized.sizeref.x, sized.sizeref.y,
                                                        depth ? int(depth->GetFormat()) : int(TEXTURE_DEPTH)));
    }
}
