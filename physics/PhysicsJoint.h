#pragma once

#include "core/Object.h"

#include <memory>

namespace Vornek::Physics
{
    class Joint;

    // The physics-thread twin of a joint.
    class PhysicsJoint : public Object
    {
    public:
        PhysicsJoint() = default;
        ~PhysicsJoint() override;

        // Removes the constraint from the simulation and deletes it; harmless when there is none.
        virtual void FreeJoint();
        // Angle in degrees (hinges) or position along the axis (sliders); 0 for other kinds.
        virtual float GetOffset() const;

        std::weak_ptr<Joint> joint;
    };
}
