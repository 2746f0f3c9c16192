#pragma once

#include "core/Event.h"

#include <cstddef>
#include <deque>

namespace Vornek::Core
{
    // The global first-in, first-out queue of posted events. It holds at most Capacity events; a full queue drops
    // its oldest event to make room.
    class EventQueue
    {
    public:
        static constexpr std::size_t Capacity = 1000;

        void Push(const Event& event);
        // The oldest event, removed; a default event when the queue is empty.
        Event Pop();
        bool IsEmpty() const;
        std::size_t Count() const;
        void Clear();

    private:
        std::deque<Event> events;
    };
}
