/*
 * Routes events to elements: Listen registers one static callback with the element itself as the
 * extra object, and the callback casts it back and calls the virtual ProcessEvent.
 */
#include "client/UIElement.h"

#include "core/Events.h"

namespace Vornek
{
    bool UIElement::ProcessEvent(const Event&)
    {
        return true;
    }

    void UIElement::Listen(EventId id, std::shared_ptr<Object> source)
    {
        ListenEvent(id, std::move(source), EventCallback, SharedFromThis());
    }

    bool UIElement::EventCallback(const Event& event, std::shared_ptr<Object> extra)
    {
        const auto element = std::dynamic_pointer_cast<UIElement>(extra);
        return element ? element->ProcessEvent(event) : true;
    }
}
