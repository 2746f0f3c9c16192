#pragma once

#include "math/Vec3.h"

#include <memory>

namespace Vornek
{
    class Entity;
}

namespace Vornek::Physics
{
    // A collision the world applied in its last update.
    struct Collision
    {
        std::weak_ptr<Entity> entitya;
        std::weak_ptr<Entity> entityb;
        Vec3 position;
        Vec3 normal;
        float speed = 0.0f;
        // Written by the collider contact queries only.
        float penetration = 0.0f;
        int attributea = -1;
        int attributeb = -1;
        float timeofimpact = 0.0f;
    };
}
