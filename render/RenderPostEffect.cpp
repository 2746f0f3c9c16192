#include "render/RenderPostEffect.h"

#include "render/TwinTrace.h"

namespace Vornek::Render
{
    void RenderPostEffect::Release()
    {
        ReportTwinCall(this, "RenderPostEffect::Release");
    }
}
