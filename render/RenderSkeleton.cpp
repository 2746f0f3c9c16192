/*
 * Stores the skeleton's pose slot and, when an engine with a rendering thread exists, adds the
 * twin to batchobjects, whose shared pointer keeps it alive meanwhile.
 */
#include "render/RenderSkeleton.h"

#include "assets/GameEngine.h"
#include "assets/GameEngineInstance.h"
#include "render/RenderingThreadManager.h"
#include "render/vulkan/TwinTrace.h"

namespace Vornek::Render
{
    void RenderSkeleton::SetIndex(int slot)
    {
        index = slot;
        ReportTwinCall(this, "RenderSkeleton::SetIndex", TwinText(slot));
        if (Core::GameEngine* engine = Core::PeekGameEngine(); engine && engine->renderingthread)
            engine->renderingthread->batchobjects.push_back(std::static_pointer_cast<RenderSkeleton>(SharedFromThis()));
    }
}
