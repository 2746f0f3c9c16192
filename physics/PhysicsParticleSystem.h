#pragma once

#include "physics/PhysicsNode.h"

#include <memory>
#include <vector>

namespace Vornek::Physics
{
    // The physics-thread side of a particle system: a node that carries the system's particle data, its particle
    // count and one slot per particle. Nothing in the engine makes one yet, so the statistics' particle figures
    // stay 0.
    class PhysicsParticleSystem : public PhysicsNode
    {
    public:
        struct ParticleSlot
        {
            Vec3 position;
            Vec3 velocity;
        };

        // Keeps the data object and sizes the slots to `particlecount` (none for a count below 1).
        virtual void SetParticles(std::shared_ptr<Object> data);

        const std::shared_ptr<Object>& GetParticles() const { return particles; }
        const std::vector<ParticleSlot>& GetSlots() const { return slots; }

        int particlecount = 0;

    private:
        std::shared_ptr<Object> particles;
        std::vector<ParticleSlot> slots;
    };
}
