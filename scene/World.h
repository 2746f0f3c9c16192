#pragma once

#include "core/Object.h"

namespace Vornek
{
    // The scene: it owns the entities and the physics, render and culling worlds. Until the scene side is built
    // this holds only what the engine object asks of it at process exit.
    class World : public Object
    {
    public:
        ~World() override = default;

        // Calls the stop operation of the live objects of the world's object list (at process exit).
        virtual void StopObjects() {}
    };
}
