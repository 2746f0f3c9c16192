#pragma once

#include "core/ThreadManager.h"
#include "culling/CullingNodeChanges.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Vornek::Culling
{
    class CameraVisibilityList;
    class CullingBuffer;
    class CullingMaterial;
    class CullingWorld;
}

namespace Vornek::Render
{
    class RenderShaderFamily;
}

namespace Vornek::Core
{
    // The culling thread: runs the batches of commands the render thread sends, then turns the current culling
    // world into one visibility list per pass and hands it over as its result (the culling side keeps no
    // reference to a posted list). With a worker a pass takes at least 30 ms.
    class CullingThreadManager : public ThreadManager
    {
    public:
        // Where a pass reads the time and how it sleeps (Millisecs and Sleep unless a test replaces them).
        struct TimeSource
        {
            std::function<uint64_t()> now;
            std::function<void(int milliseconds)> sleep;
        };

        CullingThreadManager();
        ~CullingThreadManager() override = default;

        // With `runInline` batches run on the submitting thread instead of a worker.
        void SetInline(bool runInline) { isInline = runInline; }
        bool IsInline() const { return isInline; }

        // Runs the submitted batches, then one pass when a world and a buffer are set.
        bool Update(bool wait) override;
        // A new empty camera list.
        static std::shared_ptr<Culling::CameraVisibilityList> CreateCameraVisibilityList();

        // Commands the render thread sends (culling thread).
        void SetFrame(int64_t value) { frame = value; }
        // The world and target of the next passes; empty values stop the passes (and drop the world). `serial` is
        // the serial of the render thread's batch that ends with this command (0 keeps the last one).
        void SetTarget(int64_t value, std::shared_ptr<Culling::CullingWorld> world,
                       std::shared_ptr<Culling::CullingBuffer> buffer, uint64_t serial = 0);
        // The engine's default material (given to surfaces without one) and the pipeline reference of materials
        // whose own expired.
        void SetDefaults(std::shared_ptr<Culling::CullingMaterial> material,
                         std::weak_ptr<Render::RenderShaderFamily> pipeline);

        // A culling twin's new matrix or box (render thread): gathered with the ones sent after it, up to the next
        // other command or the submission, into one command that applies them in order.
        void AddNodeMatrix(Culling::CullingNode& twin, const Mat4& matrix);
        void AddNodeBox(Culling::CullingNode& twin, const Aabb& box, int kind);
        // The lock commands are added under (recursive): held around a loop of changes, it is taken once.
        Mutex& CommandLock() { return *commandMutex; }
        // The open run of twins' changes, for a caller that holds the command lock (Culling::HoldCullingChanges):
        // what it records there comes after the commands added before and before those added after, as by
        // AddNodeMatrix.
        Culling::CullingNodeChanges& HeldNodeChanges() { return nodechanges; }

        void SetTimeSource(TimeSource source) { time = std::move(source); }
        // Test hook: runs on the culling thread in the middle of every pass, after the views are culled and
        // before the list is built.
        void SetPassHook(std::function<void()> hook) { passhook = std::move(hook); }

        int64_t frame = 0;
        std::shared_ptr<Culling::CullingWorld> world;
        std::shared_ptr<Culling::CullingBuffer> buffer;
        std::shared_ptr<Culling::CullingMaterial> defaultmaterial;
        std::weak_ptr<Render::RenderShaderFamily> defaultpipeline;
        // The serial of the newest render-thread batch run (culling thread); each posted list carries it.
        uint64_t ranbatch = 0;
        // Batches the render thread has sent (render thread only; see Culling::SendCullingData).
        uint64_t sentbatches = 0;

    protected:
        Command TakeRun() override;
        bool HasOpenRun() const override { return !nodechanges.empty(); }

    private:
        void Pass();

        // Guarded by the command lock.
        Culling::CullingNodeChanges nodechanges;

        TimeSource time;
        std::function<void()> passhook;
    };
}
