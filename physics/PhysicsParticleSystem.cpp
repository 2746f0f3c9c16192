/*
 * Swaps in new particle data and resets the slots to the current count.
 */
#include "physics/PhysicsParticleSystem.h"

#include <algorithm>

namespace Vornek::Physics
{
    void PhysicsParticleSystem::SetParticles(std::shared_ptr<Object> data)
    {
        particles = std::move(data);
        slots.assign(size_t(std::max(particlecount, 0)), ParticleSlot());
    }
}
