#pragma once

#include "CameraTestSupport.h"

#include "render/RenderLight.h"
#include "scene/BoxLight.h"
#include "scene/DirectionalLight.h"
#include "scene/PointLight.h"
#include "scene/Probe.h"
#include "scene/SpotLight.h"

#include <string>
#include <vector>

namespace Vornek::Testing
{
    class LightTest : public CameraTest
    {
    protected:
        // The render commands a light's twin ran, with the operation's class prefix.
        std::vector<std::string> LightLines(const std::shared_ptr<Light>& light, const std::string& prefix = "RenderLight::")
        {
            return LinesOf(light->GetRenderLight().get(), prefix);
        }

        // Runs what is pending and forgets it, so a test sees only what it does next.
        void Settle()
        {
            render.Run();
            twins.Clear();
        }
    };
}
