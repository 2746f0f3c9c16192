/*
 * Carries events from their emitters to listeners and then to the queue, and feeds both from the
 * system's message pump. The listener table and the queue live in the shared core state. Dispatch
 * comes first and can end in a veto; what survives is queued until WaitEvent takes it.
 */
#include "core/Events.h"

#include "core/CoreState.h"
#include "platform/MessagePump.h"

#include <vector>

namespace Vornek
{
    namespace
    {
        void Register(Core::EventListener listener, const std::shared_ptr<Object>& source)
        {
            // Assigned to a weak pointer, so a registration does not extend the life of its
            // source.
            listener.source = source;
            Core::GetCoreState().listeners.Add(std::move(listener));
        }
    }

    bool EmitEvent(EventId id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width,
                   int32_t height, std::shared_ptr<Object> extra, const WString& text)
    {
        return EmitEvent(Event(id, std::move(source), data, iVec2(x, y), iVec2(width, height), std::move(extra), text));
    }

    bool EmitEvent(const Event& event, bool post)
    {
        Core::CoreState& state = Core::GetCoreState();
        {
            // Opened before the listeners are collected, because the collected pointers are valid
            // only while it is open. It also closes when a veto returns early or a listener
            // throws.
            Core::EventListeners::DispatchScope scope(state.listeners);
            std::vector<const Core::EventListener*> listeners;
            // The list is fixed before the first call, so a listener registered during dispatch
            // does not get this event.
            state.listeners.Collect(event, listeners);
            for (const Core::EventListener* listener : listeners)
            {
                if (!listener->Call(event))
                    return false;
            }
        }
        // Reached only without a veto, and after the dispatch scope has closed.
        if (post)
            state.queue.Push(event);
        return true;
    }

    void ListenEvent(EventId id, std::shared_ptr<Object> source, EventCallback function, std::shared_ptr<Object> extra)
    {
        Core::EventListener listener;
        listener.id = id;
        listener.function = function;
        listener.extra = std::move(extra);
        Register(std::move(listener), source);
    }

    void ListenEvent(EventId id, std::shared_ptr<Object> source, std::function<void()> callback)
    {
        Core::EventListener listener;
        listener.id = id;
        listener.bound = std::move(callback);
        Register(std::move(listener), source);
    }

    void ListenEvent(EventId id, std::shared_ptr<Object> source, std::shared_ptr<ScriptEventListener> script)
    {
        Core::EventListener listener;
        listener.id = id;
        listener.script = std::move(script);
        Register(std::move(listener), source);
    }

    bool PeekEvent()
    {
        Platform::DispatchWaitingMessages();
        return !Core::GetCoreState().queue.IsEmpty();
    }

    void PumpNextMessage()
    {
        if (Platform::DispatchNextMessage())
            EmitEvent(EVENT_QUIT);
    }

    Event WaitEvent()
    {
        // One message may queue nothing, for example when its event is vetoed, so the queue is
        // tested again after each step. A vetoed EVENT_QUIT likewise leaves the loop waiting.
        while (Core::GetCoreState().queue.IsEmpty())
            PumpNextMessage();
        return Core::GetCoreState().queue.Pop();
    }

    void FlushEvents()
    {
        Core::GetCoreState().queue.Clear();
    }
}
