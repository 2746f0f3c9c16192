#pragma once

#include "core/EventId.h"
#include "core/WString.h"
#include "math/iVec2.h"

#include <cstdint>
#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    // One thing that happened, as listeners and the event queue carry it. A plain copyable record.
    struct Event
    {
        EventId id = EVENT_NONE;
        std::shared_ptr<Object> source; // what the event is about; may be empty
        int32_t data = 0; // meaning depends on id: key code, button, item index, tick count
        iVec2 position;
        iVec2 size;
        std::shared_ptr<Object> extra; // any further object; may be empty
        WString text;

        Event() = default;
        Event(EventId id, std::shared_ptr<Object> source, int32_t data = 0, iVec2 position = {}, iVec2 size = {},
              std::shared_ptr<Object> extra = nullptr, const WString& text = WString());

        // Publishes "EventClass", the "EVENT_" constants and the globals "Event", "ListenEvent", "WaitEvent",
        // "PeekEvent" and "EmitEvent".
        static void BindClass(sol::state* lua);
    };
}
