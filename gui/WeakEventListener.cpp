/*
 * Ties a handler to an event source by registering a small listener object as the extra data,
 * which leads each event back to its target.
 */
#include "gui/WeakEventListener.h"

#include "core/Events.h"

namespace Vornek
{
    WeakEventListener::WeakEventListener(std::weak_ptr<Object> target, Handler handler)
        : target(std::move(target)), handler(handler)
    {
    }

    void WeakEventListener::Listen(EventId id, std::shared_ptr<Object> source, const std::shared_ptr<Object>& target,
                                   Handler handler)
    {
        ListenEvent(id, std::move(source), &WeakEventListener::OnEvent,
                    std::make_shared<WeakEventListener>(target, handler));
    }

    bool WeakEventListener::OnEvent(const Event& event, std::shared_ptr<Object> extra)
    {
        // The cast relies on Listen, which registers OnEvent only with a WeakEventListener as
        // extra.
        const auto& listener = static_cast<const WeakEventListener&>(*extra);
        // The locked pointer keeps the target alive until the handler has returned.
        const auto owner = listener.target.lock();
        return owner ? listener.handler(*owner, event) : true;
    }
}
