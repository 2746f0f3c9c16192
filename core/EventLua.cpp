/*
 * Exposes events to Lua scripts: an event type with readable and writable fields, global functions
 * to build, emit, await and listen for events, and the event ids as global numbers. Script calls
 * arrive with objects as plain pointers, are turned into shared pointers and then go to the same
 * functions that native code uses, so listeners and the queue are shared by both sides. Results
 * travel back as event copies or booleans. Event::BindClass installs everything into one Lua
 * state, so it must run before a script uses these names.
 */
#include "core/Event.h"

#include "core/Events.h"
#include "core/LuaEventListener.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <utility>

namespace Vornek
{
    namespace
    {
        // Pairs each global name with its id; BindClass walks the table once. An id added here
        // becomes visible to scripts without further binding code.
        const std::pair<const char*, EventId> luaEventIds[] = {
            {"EVENT_WINDOWCLOSE", EVENT_WINDOWCLOSE},
            {"EVENT_WINDOWPAINT", EVENT_WINDOWPAINT},
            {"EVENT_WINDOWSIZE", EVENT_WINDOWSIZE},
            {"EVENT_QUIT", EVENT_QUIT},
            {"EVENT_MOUSEMOVE", EVENT_MOUSEMOVE},
            {"EVENT_MOUSEUP", EVENT_MOUSEUP},
            {"EVENT_MOUSEDOWN", EVENT_MOUSEDOWN},
            {"EVENT_KEYUP", EVENT_KEYUP},
            {"EVENT_KEYDOWN", EVENT_KEYDOWN},
            {"EVENT_WINDOWMOVE", EVENT_WINDOWMOVE},
            {"EVENT_MOUSEWHEEL", EVENT_MOUSEWHEEL},
            {"EVENT_KEYCHAR", EVENT_KEYCHAR},
            {"EVENT_TIMERTICK", EVENT_TIMERTICK},
            {"EVENT_DOUBLECLICK", EVENT_DOUBLECLICK},
            {"EVENT_TRIPLECLICK", EVENT_TRIPLECLICK},
            {"EVENT_MOUSELEAVE", EVENT_MOUSELEAVE},
            {"EVENT_MOUSEENTER", EVENT_MOUSEENTER},
            {"EVENT_WIDGETDESELECT", EVENT_WIDGETDESELECT},
            {"EVENT_WIDGETOPEN", EVENT_WIDGETOPEN},
            {"EVENT_WIDGETCLOSE", EVENT_WIDGETCLOSE},
            {"EVENT_WIDGETACTION", EVENT_WIDGETACTION},
            {"EVENT_WIDGETSELECT", EVENT_WIDGETSELECT},
            {"EVENT_WIDGETMENU", EVENT_WIDGETMENU},
            {"EVENT_ERROR", EVENT_ERROR},
            {"EVENT_EXIT", EVENT_EXIT},
            {"EVENT_WINDOWSELECT", EVENT_WINDOWSELECT},
            {"EVENT_WINDOWDESELECT", EVENT_WINDOWDESELECT},
            {"EVENT_WIDGETDROP", EVENT_WIDGETDROP},
            {"EVENT_WINDOWDPICHANGED", EVENT_WINDOWDPICHANGED},
            {"EVENT_FILECREATE", EVENT_FILECREATE},
            {"EVENT_FILEDELETE", EVENT_FILEDELETE},
            {"EVENT_FILECHANGE", EVENT_FILECHANGE},
            {"EVENT_PRINT", EVENT_PRINT},
            {"EVENT_STARTRENDERER", EVENT_STARTRENDERER},
        };

        // Scripts hand objects over as plain pointers, so that nil means "none".
        std::shared_ptr<Object> Owned(Object* object)
        {
            // A null pointer gives an empty shared pointer: for an event that means no source, for
            // ListenEvent it means every source. A real object is asked for a shared owner, so an
            // event that waits in the queue keeps it alive instead of holding a bare pointer.
            return object ? object->SharedFromThis() : nullptr;
        }

        // Copies the fields into a fresh table, so a script can walk and print them; changing the
        // table leaves the event as it was. sol fills in the state of the calling script, which
        // passes just the event.
        sol::table DebugTable(const Event& event, sol::this_state lua)
        {
            sol::table table = sol::table::create(lua);
            table.set("id", event.id);
            table.set("source", event.source);
            table.set("data", event.data);
            table.set("position", event.position);
            table.set("size", event.size);
            table.set("extra", event.extra);
            table.set("text", event.text);
            return table;
        }

        // Widget item indexes count from 1 in Lua.
        Event WaitEventForLua()
        {
            // The event has already left the queue, so the shift below changes this copy alone.
            // Native listeners saw the unshifted number when it was emitted.
            Event event = WaitEvent();
            // Native item 0 reaches the script as 1, and item 4 as 5. For other ids data is passed
            // on unchanged.
            if (event.id == EVENT_WIDGETDESELECT || event.id == EVENT_WIDGETSELECT)
                ++event.data;
            return event;
        }

        // The type is registered as EventClass because the global name Event belongs to the
        // building function; sharing one name would make the later registration replace the
        // earlier.
        void BindEventClass(sol::state& lua)
        {
            // Most fields are bound as member pointers, so scripts read and assign them directly.
            // The text goes through a getter that returns a copy and a setter that replaces the
            // whole string.
            lua.new_usertype<Event>(
                "EventClass",
                "id", &Event::id,
                "data", &Event::data,
                "source", &Event::source,
                "position", &Event::position,
                "size", &Event::size,
                "extra", &Event::extra,
                "text", sol::property([](const Event& event) { return event.text; },
                                      [](Event& event, const WString& text) { event.text = text; }),
                "debug", &DebugTable);
        }

        void BindEventFunctions(sol::state& lua)
        {
            // Lua has no default arguments, so there is one form for each argument count and sol
            // picks by the number and types of the values. A form leaves the fields it lacks to
            // the Event constructor. Building an event does not dispatch it; the script must pass
            // it to EmitEvent.
            lua.set_function(
                "Event",
                sol::overload(
                    [](EventId id, Object* source) { return Event(id, Owned(source)); },
                    [](EventId id, Object* source, int32_t data) { return Event(id, Owned(source), data); },
                    [](EventId id, Object* source, int32_t data, const iVec2& position) {
                        // Position and size are taken by reference as vector objects, so nil does
                        // not stand in for them as it does for source and extra.
                        return Event(id, Owned(source), data, position);
                    },
                    [](EventId id, Object* source, int32_t data, const iVec2& position, const iVec2& size) {
                        return Event(id, Owned(source), data, position, size);
                    },
                    [](EventId id, Object* source, int32_t data, const iVec2& position, const iVec2& size, Object* extra) {
                        return Event(id, Owned(source), data, position, size, Owned(extra));
                    },
                    [](EventId id, Object* source, int32_t data, const iVec2& position, const iVec2& size, Object* extra,
                       const WString& text) { return Event(id, Owned(source), data, position, size, Owned(extra), text); }));
            // Both forms end in one registration call. The source is held weakly once registered,
            // so listening does not keep it alive.
            lua.set_function(
                "ListenEvent",
                sol::overload(
                    [](EventId id, Object* source, const sol::protected_function& callback, const sol::object& extra) {
                        ListenEvent(id, Owned(source), callback, extra);
                    },
                    [](EventId id, Object* source, const sol::protected_function& callback) {
                        // An empty sol object takes the place of the missing extra value.
                        ListenEvent(id, Owned(source), callback, sol::object());
                    }));
            // Scripts get the wrapper rather than WaitEvent itself, as the item index has to be
            // shifted on the way out.
            lua.set_function("WaitEvent", &WaitEventForLua);
            // Needs no wrapper: it returns a boolean, so there is no index to shift.
            lua.set_function("PeekEvent", &PeekEvent);
            lua.set_function(
                "EmitEvent",
                sol::overload(
                    [](const Event& event) { return EmitEvent(event, true); },
                    [](EventId id) { return EmitEvent(id); },
                    [](EventId id, Object* source) { return EmitEvent(id, Owned(source)); },
                    [](EventId id, Object* source, int32_t data) { return EmitEvent(id, Owned(source), data); },
                    [](EventId id, Object* source, int32_t data, int32_t x, int32_t y) {
                        // Here the position comes as two numbers, unlike in the Event function.
                        // Width and height stay 0, and the event is posted after dispatch, as in
                        // the other emitting forms.
                        return EmitEvent(id, Owned(source), data, x, y);
                    },
                    [](EventId id, Object* source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height) {
                        return EmitEvent(id, Owned(source), data, x, y, width, height);
                    },
                    [](EventId id, Object* source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height,
                       Object* extra) { return EmitEvent(id, Owned(source), data, x, y, width, height, Owned(extra)); }));
        }
    }

    // The pointer is dereferenced at once, so it must not be null.
    void Event::BindClass(sol::state* lua)
    {
        BindEventClass(*lua);
        BindEventFunctions(*lua);
        // The ids are stored as integers, which scripts can pass wherever a bound function takes
        // an id.
        for (const auto& [name, id] : luaEventIds)
            lua->set(name, static_cast<int>(id));
    }
}
