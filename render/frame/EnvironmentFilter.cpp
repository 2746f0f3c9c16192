/*
 * Turns a background cube map into a specular and a diffuse cube map with full-screen draws.
 * Prepare has to come first: it compares the background with the one held and hands back new
 * targets, which the caller must bring to their rest layout. Record then waits until source and
 * targets all rest, draws both maps and sets the flag that lets the getters return them.
 */
#include "render/frame/EnvironmentFilter.h"

#include "render/frame/FullscreenPass.h"
#include "render/vulkan/GPUCommandBuffer.h"
#include "render/vulkan/RenderTexture.h"

namespace Vornek::Render
{
    namespace
    {
        constexpr int FilteredFormat = 97; // RGBA 16-bit float

        // Levels down to 1 x 1 when mipmapped.
        std::shared_ptr<RenderTexture> MakeCube(int side, bool mipmaps)
        {
            // A side of 64 gives 7 levels, 64 down to 1; without mipmaps the count stays 1.
            int levels = 1;
            while (mipmaps && (side >> levels) > 0)
                ++levels;
            auto cube = std::make_shared<RenderTexture>();
            const auto flags = TextureFlags(TEXTURE_RENDERTARGET | TEXTURE_CLAMP_U | TEXTURE_CLAMP_V);
            if (!cube->Initialize(TEXTURE_CUBE, TextureFormat(FilteredFormat), side, side, 1, 0, mipmaps, 6, flags,
                                  TEXTURE_LINEAR_FILTER, levels))
                return nullptr;
            return cube;
        }

        // Every level of every face has been written (uploaded or built) and rests where the global set shows it.
        bool Settled(RenderTexture& texture)
        {
            for (int level = 0; level < texture.CountMipmaps(); ++level)
                for (int face = 0; face < texture.CountFaces(); ++face)
                    if (texture.GetLayout(level, face) != texture.GetRestLayout())
                        return false;
            return true;
        }

        void MakeReadable(GPUCommandBuffer& commands, const std::shared_ptr<RenderTexture>& texture)
        {
            // The draws wrote these levels as colour attachments. The barrier makes those writes
            // visible to later fragment shader reads, even where the layout itself stays the same.
            for (int level = 0; level < texture->CountMipmaps(); ++level)
                commands.TransitionLayout(texture, texture->GetRestLayout(), VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                                          VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, level, 0, 6);
        }
    }

    std::vector<std::shared_ptr<RenderTexture>> EnvironmentFilter::Prepare(
        const std::shared_ptr<RenderTexture>& background)
    {
        const bool usable = background && background->GetType() == TEXTURE_CUBE;
        if (!usable)
        {
            source.reset();
            diffuse.reset();
            specular.reset();
            filtered = false;
            return {};
        }
        // The same background keeps its maps and their state; changed pixels are announced through
        // Refilter instead.
        if (background == source)
            return {};
        source = background;
        // Cleared before the new maps are made, so the getters give null rather than unfiltered
        // cubes.
        filtered = false;
        diffuse = MakeCube(DiffuseSide, false);
        specular = MakeCube(SpecularSide, true);
        if (!diffuse || !specular)
            return {};
        return {diffuse, specular};
    }

    bool EnvironmentFilter::Record(GPUCommandBuffer& commands, FullscreenPass& pass,
                                   const std::shared_ptr<RenderShader>& shader)
    {
        if (filtered || !source || !diffuse || !specular || !shader)
            return false;
        // A background still waiting for pixels waits for a later frame.
        // The targets are readied for the global set with the frame's transfers, before this.
        if (!Settled(*source) || !Settled(*specular) || !Settled(*diffuse))
            return false;
        commands.AddResource(source);
        // The last argument reaches the shader through the block: 0 for specular, 1 for diffuse.
        // If specular fails, diffuse is skipped and filtered stays false, so a later Record tries
        // again.
        const bool made = pass.RenderCubemap(commands, source, specular, shader, 0) &&
                          pass.RenderCubemap(commands, source, diffuse, shader, 1);
        MakeReadable(commands, specular);
        MakeReadable(commands, diffuse);
        filtered = made;
        return made;
    }
}
