#pragma once

#include "core/Object.h"

#include <memory>
#include <vector>

namespace Vornek
{
    class Entity;

    // A navigation agent that entities can follow. Until navigation is built it only keeps its followers (weakly);
    // its update will move them by their offsets.
    class NavAgent : public Object
    {
    public:
        std::vector<std::weak_ptr<Entity>> entities;
    };
}
