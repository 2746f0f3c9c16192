#pragma once

#include "MeshTestSupport.h"
#include "SceneLuaSupport.h"

#include "image/Framebuffer.h"
#include "render/RenderCamera.h"
#include "scene/Camera.h"

#include <string>
#include <vector>

namespace Vornek::Testing
{
    // A framebuffer of a given size with no window behind it.
    inline std::shared_ptr<Framebuffer> FramebufferOf(int width, int height)
    {
        auto framebuffer = std::make_shared<Framebuffer>();
        framebuffer->size = iVec2(width, height);
        return framebuffer;
    }

    class CameraTest : public SceneLuaTest
    {
    protected:
        // The commands a twin ran whose operation starts with the prefix, in order.
        std::vector<std::string> LinesOf(const void* twin, const std::string& prefix)
        {
            std::vector<std::string> lines;
            for (const std::string& line : RenderLinesOf(twin))
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(line);
            return lines;
        }

        std::vector<std::string> CameraLines(const std::shared_ptr<Camera>& camera)
        {
            return LinesOf(camera->GetRenderCamera().get(), "RenderCamera::");
        }
    };
}
