#include "render/RenderParticleSystem.h"

#include "core/Print.h"

#include <string>

namespace Vornek::Render
{
    RenderParticleSystem::RenderParticleSystem(int maximum) : RenderInstancedModel(maximum) {}

    void RenderParticleSystem::SetInstances(std::shared_ptr<const std::vector<Mat4>> instances)
    {
        if (instances && int(instances->size()) > GetCapacity())
            Print("Warning: Particle system of at most " + std::to_string(GetCapacity()) + " particles was given " +
                  std::to_string(instances->size()) + "; the first are drawn.");
        pending = std::move(instances);
        Invalidate();
    }

    const std::vector<Mat4>& RenderParticleSystem::InstancesToDraw()
    {
        // What the build copies goes with this call; the pointer is dropped once the records hold it.
        held = std::move(pending);
        return held ? *held : none;
    }
}
