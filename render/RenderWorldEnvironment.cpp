// A render world's image-based lighting made in the frame from its background cube map.

#include "render/RenderWorld.h"

#include "render/frame/EnvironmentFilter.h"
#include "render/vulkan/RenderTexture.h"

namespace Vornek::Render
{
    namespace
    {
        // Positions in the seven-entry environment array. FilteredEnvironment fills the same
        // positions, and FillWorldBlock reads them as filtered[1] and filtered[2].
        constexpr size_t Background = 0, Diffuse = 1, Specular = 2;
    }

    std::vector<std::shared_ptr<RenderTexture>> RenderWorld::PrepareEnvironment()
    {
        // Filtered maps given by the world are drawn as they are.
        const bool given = environment[Diffuse] || environment[Specular];
        // The filter is made on the first call that finds a background and neither a diffuse nor a
        // specular map. Once made it is kept, so later calls reach Prepare even when there is
        // nothing to filter.
        if (!environmentfilter)
        {
            if (given || !environment[Background])
                return {};
            environmentfilter = std::make_shared<EnvironmentFilter>();
        }
        // A single given map, diffuse or specular, is enough to pass null here in place of the
        // background.
        return environmentfilter->Prepare(given ? nullptr : environment[Background]);
    }

    void RenderWorld::RecordEnvironment(GPUCommandBuffer& commands, FullscreenPass& pass,
                                        const std::shared_ptr<RenderShader>& shader)
    {
        if (environmentfilter)
            environmentfilter->Record(commands, pass, shader);
    }

    std::array<std::shared_ptr<RenderTexture>, 7> RenderWorld::FilteredEnvironment() const
    {
        // Entries left null, which is all seven without a filter, become uint32_t(-1) slots in the
        // world block.
        std::array<std::shared_ptr<RenderTexture>, 7> filtered;
        if (environmentfilter)
        {
            filtered[Diffuse] = environmentfilter->GetDiffuse();
            filtered[Specular] = environmentfilter->GetSpecular();
        }
        return filtered;
    }
}
