#pragma once

#include "core/Event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Vornek
{
    // A native listener: returns true to let the event go on, false to veto it.
    using EventCallback = bool (*)(const Event& event, std::shared_ptr<Object> extra);

    // A listener written in a script. Invoke returns false to veto the event; it reports its own script errors
    // and does not throw them.
    class ScriptEventListener
    {
    public:
        virtual ~ScriptEventListener() = default;
        virtual bool Invoke(const Event& event) = 0;
    };
}

namespace Vornek::Core
{
    // One registration. Exactly one of function, bound and script is set.
    struct EventListener
    {
        uint64_t serial = 0;
        EventId id = EVENT_NONE;
        std::weak_ptr<Object> source; // empty: every source
        EventCallback function = nullptr;
        std::shared_ptr<Object> extra; // handed to function
        std::function<void()> bound; // cannot veto
        std::shared_ptr<ScriptEventListener> script;

        // False when the listener vetoes the event.
        bool Call(const Event& event) const;
    };

    // The listener table: by id (0: every id), then by source (empty: every source), in registration order.
    // Listeners are never removed, except those whose source is gone, which no event can reach any more.
    class EventListeners
    {
    public:
        // Gives the listener the next serial of the process-wide registration counter and enters it.
        void Add(EventListener listener);

        // The listeners that the event reaches, the most recently registered first. The pointers stay valid
        // while a DispatchScope is open.
        void Collect(const Event& event, std::vector<const EventListener*>& out) const;

        std::size_t Count() const;

        // Keeps listeners in place (no pruning) while an event is being dispatched.
        class DispatchScope
        {
        public:
            explicit DispatchScope(EventListeners& listeners) : listeners(listeners) { ++listeners.dispatchDepth; }
            ~DispatchScope() { --listeners.dispatchDepth; }
            DispatchScope(const DispatchScope&) = delete;
            DispatchScope& operator=(const DispatchScope&) = delete;

        private:
            EventListeners& listeners;
        };

    private:
        using List = std::vector<std::unique_ptr<const EventListener>>;
        struct ForId
        {
            List anySource;
            std::map<std::weak_ptr<Object>, List, std::owner_less<>> bySource;
        };

        static void Append(const List& list, std::vector<const EventListener*>& out, int& lists);
        void PruneExpiredSources();

        std::map<EventId, ForId> table;
        std::size_t count = 0;
        std::size_t sourceKeys = 0;
        std::size_t sourceKeysAfterPrune = 0;
        int dispatchDepth = 0;
    };
}
