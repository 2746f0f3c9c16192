#pragma once

#include <memory>

namespace Vornek::Render
{
    class FullscreenPass;
    class GPUCommandBuffer;
    class RenderShader;
    class RenderTexture;

    // The blurred chain a refracting camera's scene colour carries in its lower levels, which the refraction effect
    // reads behind rough surfaces. Level i (from 1) is drawn from level i - 1 in two full-screen passes: the first
    // shader down-samples the scene's level i - 1 into level i of the blur texture, blurring along rows; the second
    // blurs that along columns into the scene's level i. So no pass reads the level it writes. Render thread only.
    class RefractionBlurChain
    {
    public:
        // Every level below the first of `scene` (one layer; `blur` has its size and levels). Without both shaders
        // the levels are the plain down-samples of the command buffer's mipmaps instead, so a reader of them never
        // sees stale texels. False when a pass had no pipeline.
        static bool Record(GPUCommandBuffer& commands, FullscreenPass& pass, const std::shared_ptr<RenderTexture>& scene,
                           const std::shared_ptr<RenderTexture>& blur, const std::shared_ptr<RenderShader>& horizontal,
                           const std::shared_ptr<RenderShader>& vertical);
    };
}
