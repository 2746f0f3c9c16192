/*
 * Reports the release to the trace and leaves the twin unchanged.
 */
#include "render/RenderPostEffect.h"

#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    void RenderPostEffect::Release()
    {
        ReportTwinCall(this, "RenderPostEffect::Release");
    }
}
