#include "render/RenderPostEffect.h"

#include "render/TwinTrace.h"

namespace Vornek::Render
{
    void RenderPostEffect::Discard()
    {
        ReportTwinCall(this, "RenderPostEffect::Discard");
    }
}
