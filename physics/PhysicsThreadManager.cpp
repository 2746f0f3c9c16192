#include "physics/PhysicsThreadManager.h"

namespace Vornek::Physics
{
    PhysicsThreadManager::PhysicsThreadManager()
    {
        mode = WaitedResults;
    }
}
