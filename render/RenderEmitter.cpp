/*
 * Checks a new set of instance matrices against the capacity fixed at construction and moves it in
 * whole, so current is either empty or exactly full.
 */
#include "render/RenderEmitter.h"

#include "core/Print.h"

#include <string>

namespace Vornek::Render
{
    RenderEmitter::RenderEmitter(int count) : RenderInstancedModel(count) {}

    void RenderEmitter::SetInstances(std::vector<Mat4> instances)
    {
        if (int(instances.size()) != GetCapacity())
        {
            Print("Warning: Emitter of " + std::to_string(GetCapacity()) + " instances was given " +
                  std::to_string(instances.size()) + ".");
            return;
        }
        current = std::move(instances);
    }
}
