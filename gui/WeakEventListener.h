#pragma once

#include "core/Event.h"
#include "core/EventId.h"
#include "core/Object.h"

#include <memory>

namespace Vornek
{
    // Hands the events of a composite widget's children to the composite. Listeners live as long as the engine and
    // keep their extra object, so the composite is held weakly here: a listener never keeps its widget alive. Once
    // the composite is gone the events go on untouched.
    class WeakEventListener : public Object
    {
    public:
        // Answers whether the event goes on (false ends it).
        using Handler = bool (*)(Object& target, const Event& event);

        WeakEventListener(std::weak_ptr<Object> target, Handler handler);

        // Registers `handler` for events `id` (EVENT_NONE: every id) of `source`, called with `target`.
        static void Listen(EventId id, std::shared_ptr<Object> source, const std::shared_ptr<Object>& target,
                           Handler handler);

    private:
        static bool OnEvent(const Event& event, std::shared_ptr<Object> extra);

        std::weak_ptr<Object> target;
        Handler handler;
    };
}
