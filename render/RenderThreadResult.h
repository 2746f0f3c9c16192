#pragma once

#include "core/Event.h"
#include "core/Object.h"

#include <vector>

namespace Vornek::Render
{
    // What the render thread hands the main thread after a frame: for now the events it raised (the renderer's
    // start-up failure among them).
    class RenderThreadResult : public Object
    {
    public:
        std::vector<Event> events;
    };
}
