#include "scene/World.h"

#include "scene/Camera.h"
#include "scene/DirectionalLight.h"

namespace Vornek
{
    void World::ForgetCameraLights(const Camera& camera)
    {
        for (const auto& entry : directionallights)
            if (auto light = entry.lock())
                light->RemoveCamera(camera);
    }

    void World::UpdateDirectionalLights(const std::shared_ptr<Framebuffer>& framebuffer)
    {
        std::erase_if(directionallights, [](const auto& entry) { return entry.expired(); });
        std::erase_if(cameras, [](const auto& entry) { return entry.expired(); });
        for (const auto& entry : std::vector(directionallights))
        {
            auto light = entry.lock();
            if (!light || light->GetHidden(true))
                continue;
            for (const auto& weak : std::vector(cameras))
            {
                auto camera = weak.lock();
                if (camera && !camera->GetHidden(false) && camera->GetShadowRendering() &&
                    !light->GetCameraLights().contains(weak))
                    light->AddCamera(camera);
            }
            light->DropExpiredCameras();
            for (const auto& [weak, cameralight] : light->GetCameraLights())
            {
                auto camera = weak.lock();
                if (camera && camera->GetProjectionMode() != 0 && !camera->GetHidden(true))
                    cameralight->UpdateCascades(camera, framebuffer);
            }
        }
    }
}
