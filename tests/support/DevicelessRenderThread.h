#pragma once

// An inline rendering thread manager without a GPU device, fed to the given culling thread manager, both installed as
// the engine's for as long as it lives: a Submit runs the batch and the frame at once on the calling thread.

#include "assets/GameEngine.h"
#include "culling/CullingThreadManager.h"
#include "render/RenderingThreadManager.h"

#include <memory>

namespace Vornek::Testing
{
    class DevicelessRenderThread
    {
    public:
        explicit DevicelessRenderThread(std::shared_ptr<Core::CullingThreadManager> cullingthread)
            : engine(Core::GetGameEngine()), culling(std::move(cullingthread))
        {
            previousrender = engine->renderingthread;
            previousculling = engine->cullingthread;
            manager = std::make_shared<Core::RenderingThreadManager>();
            manager->makesdevice = false;
            manager->SetInline(true);
            manager->culling = culling;
            engine->renderingthread = manager;
            engine->cullingthread = culling;
        }
        ~DevicelessRenderThread()
        {
            manager->ClearFrameState();
            engine->renderingthread = previousrender;
            engine->cullingthread = previousculling;
        }
        DevicelessRenderThread(const DevicelessRenderThread&) = delete;
        DevicelessRenderThread& operator=(const DevicelessRenderThread&) = delete;

        Core::GameEngine* engine;
        std::shared_ptr<Core::CullingThreadManager> culling;
        std::shared_ptr<Core::RenderingThreadManager> manager;

    private:
        std::shared_ptr<Core::RenderingThreadManager> previousrender;
        std::shared_ptr<Core::CullingThreadManager> previousculling;
    };
}
