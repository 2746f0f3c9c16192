#pragma once

#include "core/ThreadManager.h"

#include <memory>

namespace Vornek::Physics
{
    class PhysicsWorld;

    // A world's physics thread: physics twins change only through commands added here, which run with the next
    // submitted step. Until the simulation is built it runs the commands and posts nothing.
    class PhysicsThreadManager : public Core::ThreadManager
    {
    public:
        PhysicsThreadManager();
        ~PhysicsThreadManager() override = default;

        // With `runInline` batches run on the submitting thread instead of a worker.
        void SetInline(bool runInline) { isInline = runInline; }

        std::shared_ptr<PhysicsWorld> world;
    };
}
