/*
 * Appends events at the back of a deque and takes or drops them at the front, which keeps them in
 * posting order.
 */
#include "core/EventQueue.h"

namespace Vornek::Core
{
    void EventQueue::Push(const Event& event)
    {
        // With 1000 events held, one leaves before the new one enters.
        while (events.size() >= Capacity)
            events.pop_front();
        events.push_back(event);
    }

    Event EventQueue::Pop()
    {
        if (events.empty())
            return Event();
        // Moved out first, because pop_front destroys the element.
        Event oldest = std::move(events.front());
        events.pop_front();
        return oldest;
    }

    bool EventQueue::IsEmpty() const
    {
        return events.empty();
    }

    std::size_t EventQueue::Count() const
    {
        return events.size();
    }

    void EventQueue::Clear()
    {
        events.clear();
    }
}
