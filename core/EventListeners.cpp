/*
 * Stores event listeners by event id and, within an id, by source object or in a list for any
 * source. Collect gathers those that match an event, newest registration first, and Call runs one
 * of them. Listeners whose source has died are swept out now and then by Add, but not during a
 * dispatch.
 */
#include "core/EventListeners.h"

#include <algorithm>
#include <atomic>

namespace Vornek::Core
{
    namespace
    {
        // One counter serves every table, so serials also give the order between listeners of
        // different lists.
        std::atomic<uint64_t> registrationCounter{0};

        // Sources are swept once their number has doubled since the last sweep, so registering stays cheap.
        constexpr std::size_t minimumSourcesBeforePrune = 64;

        // Tells a listener registered without a source from one whose source has died: an expired
        // pointer still differs in ownership from an empty one, while expired() is true for both.
        bool HasSource(const std::weak_ptr<Object>& source)
        {
            const std::weak_ptr<Object> none;
            return source.owner_before(none) || none.owner_before(source);
        }
    }

    bool EventListener::Call(const Event& event) const
    {
        if (function)
            return function(event, extra);
        if (bound)
        {
            // A bound function returns nothing, so it always counts as true.
            bound();
            return true;
        }
        if (script)
            return script->Invoke(event);
        return true;
    }

    void EventListeners::Add(EventListener listener)
    {
        listener.serial = registrationCounter++;
        ForId& forId = table[listener.id];
        ++count;
        if (HasSource(listener.source))
        {
            auto [entry, inserted] = forId.bySource.try_emplace(listener.source);
            if (inserted)
                ++sourceKeys;
            // Each listener has its own allocation, so the pointers given out by Collect stay
            // valid when a list grows.
            entry->second.push_back(std::make_unique<const EventListener>(std::move(listener)));
            // The first sweep comes at 64 sources; if 50 survive it, the next comes at 100.
            if (sourceKeys >= std::max(minimumSourcesBeforePrune, 2 * sourceKeysAfterPrune))
                PruneExpiredSources();
        }
        else
            forId.anySource.push_back(std::make_unique<const EventListener>(std::move(listener)));
    }

    void EventListeners::Append(const List& list, std::vector<const EventListener*>& out, int& lists)
    {
        // Empty lists are not counted, so they cannot cause a needless sort in Collect.
        if (list.empty())
            return;
        ++lists;
        for (const auto& listener : list)
            out.push_back(listener.get());
    }

    void EventListeners::Collect(const Event& event, std::vector<const EventListener*>& out) const
    {
        out.clear();
        int lists = 0;
        // Listeners registered under EVENT_NONE hear every id, so that entry is searched as well.
        const EventId ids[] = {event.id, EVENT_NONE};
        for (const EventId id : ids)
        {
            const auto forId = table.find(id);
            if (forId == table.end())
                continue;
            if (event.source)
            {
                const auto list = forId->second.bySource.find(event.source);
                if (list != forId->second.bySource.end())
                    Append(list->second, out, lists);
            }
            Append(forId->second.anySource, out, lists);
            // For an event whose own id is EVENT_NONE, both entries of `ids` are the same;
            // stopping here keeps its listeners from being collected twice.
            if (id == EVENT_NONE)
                break;
        }
        // Each list is in registration order; only listeners from several lists need sorting.
        if (lists > 1)
            std::sort(out.begin(), out.end(), [](const EventListener* a, const EventListener* b) { return a->serial > b->serial; });
        else
            std::reverse(out.begin(), out.end());
    }

    std::size_t EventListeners::Count() const
    {
        return count;
    }

    void EventListeners::PruneExpiredSources()
    {
        // Erasing now could destroy listeners that a running dispatch still points to; the limit
        // stays exceeded, so a later Add with a source tries again.
        if (dispatchDepth > 0)
            return;
        for (auto& [id, forId] : table)
        {
            for (auto entry = forId.bySource.begin(); entry != forId.bySource.end();)
            {
                if (entry->first.expired())
                {
                    count -= entry->second.size();
                    --sourceKeys;
                    // erase returns the following entry, which keeps the loop's iterator valid.
                    entry = forId.bySource.erase(entry);
                }
                else
                    ++entry;
            }
        }
        sourceKeysAfterPrune = sourceKeys;
    }
}
