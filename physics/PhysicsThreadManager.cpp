#include "physics/PhysicsThreadManager.h"

#include "physics/PhysicsThreadResult.h"

namespace Vornek::Physics
{
    PhysicsThreadManager::PhysicsThreadManager()
    {
        mode = WaitedResults;
    }

    void PhysicsThreadManager::SetStepSettings(const StepSettings& values)
    {
        settings = values;
        stepdue = true;
    }

    void PhysicsThreadManager::EndUpdate()
    {
        if (!stepdue)
            return;
        stepdue = false;
        auto result = outgoing ? std::move(outgoing) : std::make_shared<PhysicsThreadResult>();
        outgoing.reset();
        result->framestamp = settings.framestamp;
        PostResult(result);
    }
}
