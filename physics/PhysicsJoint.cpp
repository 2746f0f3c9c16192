#include "physics/PhysicsJoint.h"

namespace Vornek::Physics
{
    PhysicsJoint::~PhysicsJoint()
    {
        FreeJoint();
    }

    void PhysicsJoint::FreeJoint()
    {
    }

    float PhysicsJoint::GetOffset() const
    {
        return 0.0f;
    }
}
