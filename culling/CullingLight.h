#pragma once

#include "culling/CullingNode.h"
#include "scene/LightDescriptor.h"

#include <memory>

namespace Vornek::Culling
{
    class CullingCamera;

    // The culling-thread twin of a light: its copy of the light's descriptor, which it bins into the cells of each
    // camera. Until the culling thread is built it keeps what it is given.
    class CullingLight : public CullingNode
    {
    public:
        CullingLight() = default;
        ~CullingLight() override = default;

        LightDescriptor descriptor;
        // A cascade's link to its directional light's twin, and a per-camera light's link to its camera's twin.
        std::weak_ptr<CullingLight> parentlight;
        std::weak_ptr<CullingCamera> camera;
    };
}
