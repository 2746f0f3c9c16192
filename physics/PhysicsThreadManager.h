#pragma once

#include "core/ThreadManager.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Vornek::Physics
{
    class PhysicsWorld;
    class PhysicsNode;
    class PhysicsThreadResult;

    // A world's physics thread: physics twins change only through commands added here, which run with the next
    // submitted step. A batch that carries step settings ends with the step, which posts exactly one result: a
    // PhysicsThreadResult, or an empty result while the world does not simulate. A command that throws does not
    // stop the batch: the step still runs, and its result carries the first error for the main thread.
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

        // Physics thread: a result the next step posts in place of the one it builds (a test seam).
        std::shared_ptr<PhysicsThreadResult> outgoing;

        std::shared_ptr<PhysicsWorld> world;

        void EndUpdate() override;

    protected:
        void RunCommand(const Command& command) override;

    private:
        std::shared_ptr<PhysicsThreadResult> RunStep();
        void Describe(PhysicsThreadResult& result);

        StepSettings settings;
        bool stepdue = false;
        // Physics thread only.
        std::exception_ptr error;
        std::vector<PhysicsNode*> moved;
    };

    // A new manager whose results are waited for; its worker thread starts with the first Submit. Each world
    // makes its own.
    std::shared_ptr<PhysicsThreadManager> CreatePhysicsThreadManager();
}
