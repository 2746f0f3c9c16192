/*
 * Gives code outside the culling thread manager free functions for queueing work on it. Each looks
 * up the engine and its manager at the time of the call and drops the change when either is
 * missing. The two Hold functions differ: they run the caller's work either way.
 */
#include "culling/CullingCommands.h"

#include "assets/GameEngine.h"
#include "core/Mutex.h"
#include "culling/CullingThreadManager.h"

namespace Vornek::Culling
{
    void AddCullingCommand(std::function<void()> command)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->cullingthread)
            engine->cullingthread->AddCommand(std::move(command));
    }

    void AddCullingMatrix(CullingNode& twin, const Mat4& matrix)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->cullingthread)
            engine->cullingthread->AddNodeMatrix(twin, matrix);
    }

    void AddCullingBox(CullingNode& twin, const Aabb& box, int kind)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (engine && engine->cullingthread)
            engine->cullingthread->AddNodeBox(twin, box, kind);
    }

    void HoldCullingCommands(const std::function<void()>& work)
    {
        // Shares the locking path below and ignores the run, for work that sends its changes
        // through the functions above.
        HoldCullingChanges([&work](CullingNodeChanges*) { work(); });
    }

    void HoldCullingChanges(const std::function<void(CullingNodeChanges* run)>& work)
    {
        Core::GameEngine* engine = Core::GetGameEngine();
        if (!engine || !engine->cullingthread)
        {
            work(nullptr);
            return;
        }
        Core::CullingThreadManager& manager = *engine->cullingthread;
        // Held until the work returns, so the run handed out is used only under the lock; the work
        // must not keep the pointer.
        Mutex::Scope guard(manager.CommandLock());
        work(&manager.HeldNodeChanges());
    }
}
