#pragma once

#include "core/Object.h"

#include <map>
#include <utility>

namespace Vornek::Physics
{
    // The physics-thread twin of a world. Its operations run on the physics thread; until the simulation is built
    // each keeps its values and reports itself through the twin trace.
    class PhysicsWorld : public Object
    {
    public:
        PhysicsWorld() = default;
        ~PhysicsWorld() override = default;

        virtual void Start();
        virtual void SetGravity(float x, float y, float z);
        // Keyed by the ordered pair (lower type, higher type).
        virtual void SetCollisionResponse(int a, int b, int response);
        virtual void ClearCollisionResponses();
        virtual void RecordStats(bool record);

        // Copied from the world's physics option before the twin is shared: 1 enables the simulation.
        int option = 1;

    protected:
        bool started = false;
        float gravity[3] = {0.0f, -9.81f, 0.0f};
        std::map<std::pair<int, int>, int> responses;
    };
}
