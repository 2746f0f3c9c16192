#pragma once

#include "core/ThreadManager.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Mutex;
}

namespace Vornek::Render
{
    class GPUDevice;
    class RenderMaterial;
    class RenderMesh;
}

namespace Vornek::Core
{
    class CullingThreadManager;

    // The render thread: every asset with a render twin adds its commands to this manager's current batch, and the
    // frame code submits it. Until the render side is built this holds only what the engine object sets up.
    class RenderingThreadManager : public ThreadManager
    {
    public:
        RenderingThreadManager() = default;
        ~RenderingThreadManager() override = default;

        // With `runInline` batches run on the submitting thread instead of a worker.
        void SetInline(bool runInline) { isInline = runInline; }
        bool IsInline() const { return isInline; }

        std::shared_ptr<CullingThreadManager> culling;
        // The two locks the engine object hands over: one with the render limits, one once the per-kind tables
        // are sized.
        std::shared_ptr<Mutex> limitsmutex;
        std::shared_ptr<Mutex> tablesmutex;

        // The GPU device, made by the first window's render context; empty until then (twins then only record).
        std::shared_ptr<Render::GPUDevice> device;
        // Whether the device prefers a discrete GPU when there is a choice.
        bool deviceoption = true;
        // The engine-wide render resources the first rendered world hands over.
        std::shared_ptr<Render::RenderMaterial> defaultmaterial;
        std::shared_ptr<Render::RenderMesh> fullscreenquad;
        // Render objects the GPU may still use, kept until the next visibility list arrives.
        std::vector<std::shared_ptr<Object>> releasedobjects;
    };
}
