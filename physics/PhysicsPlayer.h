#pragma once

#include "physics/PhysicsNode.h"

namespace Vornek::Physics
{
    // The physics-thread twin of an entity in player mode: a character controller instead of a free body.
    class PhysicsPlayer : public PhysicsNode
    {
    public:
        PhysicsPlayer() = default;
        ~PhysicsPlayer() override = default;
    };
}
