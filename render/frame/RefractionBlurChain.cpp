/*
 * Fills the scene's mip levels from level 1 down, each by way of the blur texture, or by plain
 * mipmap generation where a shader or a matching blur texture is missing. A scene with one level
 * needs nothing and counts as success.
 */
#include "render/frame/RefractionBlurChain.h"

#include "render/frame/FullscreenPass.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"

namespace Vornek::Render
{
    bool RefractionBlurChain::Record(GPUCommandBuffer& commands, FullscreenPass& pass,
                                     const std::shared_ptr<RenderTexture>& scene,
                                     const std::shared_ptr<RenderTexture>& blur,
                                     const std::shared_ptr<RenderShader>& horizontal,
                                     const std::shared_ptr<RenderShader>& vertical)
    {
        if (scene->CountMipmaps() < 2)
            return true;
        if (!horizontal || !vertical || !blur || blur->CountMipmaps() != scene->CountMipmaps())
        {
            commands.GenerateMipmaps(scene, 0, 1);
            return true;
        }
        commands.AddResource(blur);
        // The order matters: the second pass reads the blur level the first has just written, and
        // the next level starts from this one finished.
        for (int level = 1; level < scene->CountMipmaps(); ++level)
            if (!pass.RenderMipLevel(commands, scene, blur, horizontal, level) ||
                !pass.RenderMipLevel(commands, blur, scene, vertical, level))
                return false;
        return true;
    }
}
