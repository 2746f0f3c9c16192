#pragma once

#include "core/Event.h"
#include "core/EventListeners.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Vornek
{
    // Builds an event and dispatches it with posting. False when a listener vetoed it.
    bool EmitEvent(EventId id, std::shared_ptr<Object> source = nullptr, int32_t data = 0, int32_t x = 0, int32_t y = 0,
                   int32_t width = 0, int32_t height = 0, std::shared_ptr<Object> extra = nullptr,
                   const WString& text = WString());

    // Hands the event to every matching listener, the most recently registered first; a listener that returns
    // false stops it. An event that nobody vetoed is appended to the queue when post is true. Exceptions of native
    // and bound listeners pass to the caller.
    bool EmitEvent(const Event& event, bool post = true);

    // Registers a listener for an id (EVENT_NONE: every id) and a source (empty: every source). Listeners stay for
    // the life of the engine; one whose source is destroyed is never called again.
    void ListenEvent(EventId id, std::shared_ptr<Object> source, EventCallback function,
                     std::shared_ptr<Object> extra = nullptr);
    // A bound listener: called without arguments, cannot veto.
    void ListenEvent(EventId id, std::shared_ptr<Object> source, std::function<void()> callback);
    void ListenEvent(EventId id, std::shared_ptr<Object> source, std::shared_ptr<ScriptEventListener> listener);

    // Handles the waiting system messages (their events reach the listeners and the queue), then tells whether the
    // queue holds an event. The queue is not changed.
    bool PeekEvent();

    // Takes the oldest queued event, pumping system messages while the queue is empty. A quit message becomes
    // EVENT_QUIT.
    Event WaitEvent();
    // One blocking step of the main thread's message pump: waits for the next system message and handles it; the
    // quit message emits EVENT_QUIT (no source) into the queue. WaitEvent runs it while the queue is empty.
    void PumpNextMessage();

    // Empties the queue.
    void FlushEvents();
}
