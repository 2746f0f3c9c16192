#pragma once

#include "core/ThreadManager.h"

#include <cstdint>
#include <memory>

namespace Vornek::Physics
{
    class PhysicsWorld;
    class PhysicsThreadResult;

    // A world's physics thread: physics twins change only through commands added here, which run with the next
    // submitted step. A batch that carries step settings ends with the step, which posts its result; until the
    // simulation is built the step advances nothing and posts the result it was handed (or an empty one).
    class PhysicsThreadManager : public Core::ThreadManager
    {
    public:
        struct StepSettings
        {
            int frequency = 60;
            uint64_t framestamp = 0;
            int substeps = 1;
            int threads = 0;
            int iterations = 1;
        };

        PhysicsThreadManager();
        ~PhysicsThreadManager() override = default;

        // With `runInline` batches run on the submitting thread instead of a worker.
        void SetInline(bool runInline) { isInline = runInline; }

        // Physics thread: the settings of the step that ends the current batch.
        void SetStepSettings(const StepSettings& values);
        StepSettings GetStepSettings() const { return settings; }

        // Physics thread: the result the next step posts in place of an empty one (filled by the simulation).
        std::shared_ptr<PhysicsThreadResult> outgoing;

        std::shared_ptr<PhysicsWorld> world;

        void EndUpdate() override;

    private:
        StepSettings settings;
        bool stepdue = false;
    };
}
