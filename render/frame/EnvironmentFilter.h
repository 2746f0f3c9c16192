#pragma once

#include "core/Object.h"

#include <memory>
#include <vector>

namespace Vornek::Render
{
    class FullscreenPass;
    class GPUCommandBuffer;
    class RenderShader;
    class RenderTexture;

    // Image-based lighting made from a cube map in the frame (a world's background, for a world given no filtered
    // maps of its own, or what a probe captured): a specular cube map prefiltered level by level for rising roughness (GGX) and a diffuse
    // irradiance cube map. They are filtered once per background, when it has all its pixels. Render thread only.
    class EnvironmentFilter : public Object
    {
    public:
        static constexpr int SpecularSide = 64;
        static constexpr int DiffuseSide = 16;

        EnvironmentFilter() = default;
        ~EnvironmentFilter() override = default;

        // Follows the background: makes the filtered cube maps for a new one (returned, to be readied for
        // shaders) and drops them without one.
        std::vector<std::shared_ptr<RenderTexture>> Prepare(const std::shared_ptr<RenderTexture>& background);
        // Filters a background not filtered yet once its pixels are all there; the maps are readable by the
        // shaders afterwards. False when nothing was recorded.
        bool Record(GPUCommandBuffer& commands, FullscreenPass& pass, const std::shared_ptr<RenderShader>& shader);
        // The source's pixels changed (a probe captured its surroundings again): the next Record filters it anew.
        void Refilter() { filtered = false; }

        // Null until the background is filtered.
        std::shared_ptr<RenderTexture> GetDiffuse() const { return filtered ? diffuse : nullptr; }
        std::shared_ptr<RenderTexture> GetSpecular() const { return filtered ? specular : nullptr; }

    private:
        std::shared_ptr<RenderTexture> source, diffuse, specular;
        bool filtered = false;
    };
}
