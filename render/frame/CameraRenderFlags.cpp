/*
 * Gathers the render flag bits for one visibility list from the list's own render mode and batches
 * and, when there is a camera, from its effects, pyramid and render mode.
 */
#include "render/frame/CameraRenderFlags.h"

#include "culling/CameraVisibilityList.h"
#include "render/RenderCamera.h"
#include "render/frame/CameraPassTargets.h"
#include "render/frame/CameraPushBlock.h"

namespace Vornek::Render
{
    uint32_t CameraRenderFlags(const Culling::CameraVisibilityList& list, const RenderCamera* camera, bool light)
    {
        uint32_t flags = 0;
        // A list mode of 6 leaves lights and shadows on, but light set to true turns lights off
        // whatever the mode.
        if (!(list.rendermode & 4) || light)
            flags |= RENDER_NO_LIGHTS;
        if (!(list.rendermode & 2))
            flags |= RENDER_NO_SHADOWS;
        if (list.shaderbatches[0].empty())
            flags |= RENDER_EMPTY;
        // Without a camera the sampled, pyramid and mode 8 bits stay clear.
        if (!camera)
            return flags | RENDER_NO_POSTEFFECTS;
        std::vector<std::shared_ptr<RenderPostEffect>> effects;
        // Null entries are dropped, so a list of nothing but nulls counts as having no effects.
        for (const auto& effect : camera->GetPostEffects())
            if (effect)
                effects.push_back(effect);
        if (effects.empty())
            flags |= RENDER_NO_POSTEFFECTS;
        // Must follow the order of CameraPassTargets::Extra, as both arrays share the index n.
        constexpr uint32_t sampledbits[] = {RENDER_SAMPLED_NORMAL, RENDER_SAMPLED_METALLICROUGHNESS,
                                            RENDER_SAMPLED_ALBEDO, RENDER_SAMPLED_ZPOSITION};
        const auto sampled = CameraPassTargets::SampledExtras(effects);
        for (size_t n = 0; n < sampled.size(); ++n)
            if (sampled[n])
                flags |= sampledbits[n];
        if (camera->HasPyramid())
            flags |= RENDER_PYRAMID;
        if (!(camera->GetRenderMode() & 8))
            flags |= RENDER_NO_MODE8;
        return flags;
    }
}
