#pragma once

#include "core/Object.h"
#include "math/Mat4.h"

namespace Vornek::Physics
{
    // The physics-thread twin of an entity. Its operations run on the physics thread; until the simulation is built
    // each keeps its values and reports itself through the twin trace. It never refers to the physics world, so it
    // may outlive it.
    class PhysicsNode : public Object
    {
    public:
        PhysicsNode() = default;
        ~PhysicsNode() override = default;

        virtual void SetMatrix(const Mat4& matrix);
        virtual void SetCollisionReporting(bool report);
        virtual void SetMass(float mass);
        // Runs on the physics thread as the twin's last command; the command that calls it holds the last
        // reference, so the twin is destroyed there.
        virtual void DestroyBody();

    protected:
        Mat4 matrix;
        bool reporting = false;
        float mass = 0.0f;
    };
}
