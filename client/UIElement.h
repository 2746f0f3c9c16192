#pragma once

// The base of the client's panels: an element owns the widgets of its area, registers for their events and
// handles them in its own ProcessEvent. It is never placed in a widget tree itself.

#include "core/Event.h"
#include "gui/Panel.h"

#include <memory>

namespace Vornek
{
    class UIElement : public Panel
    {
    public:
        ~UIElement() override = default;
        // Handles an event the element registered for; false ends the event there. The base lets every event pass.
        virtual bool ProcessEvent(const Event& event);
        // Registers the element for events of that id from that source.
        virtual void Listen(EventId id, std::shared_ptr<Object> source);

        // The listener of every element: hands the event to the element given as the extra object.
        static bool EventCallback(const Event& event, std::shared_ptr<Object> extra);
    };
}
