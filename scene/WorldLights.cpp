#include "scene/World.h"

#include "scene/Camera.h"

namespace Vornek
{
    void World::ForgetCameraLights(const Camera&)
    {
    }

    void World::UpdateDirectionalLights(const std::shared_ptr<Framebuffer>&)
    {
    }
}
