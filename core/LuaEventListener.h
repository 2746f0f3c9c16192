#pragma once

#include "core/EventListeners.h"
#include "scripting/sol/sol.h"

#include <memory>

namespace Vornek::Core
{
    class LuaStateLife;

    // An event listener written in Lua: called as callback(event, extra) with a copy of the event. Returning exactly
    // false vetoes the event. A Lua error raises RuntimeError with its message ("Unknown Lua error." when the error
    // value is not a string); that, like any exception from the call, goes to the script error reporter and the
    // dispatch goes on.
    class LuaEventListener final : public ScriptEventListener
    {
    public:
        LuaEventListener(const sol::protected_function& callback, const sol::object& extra);
        ~LuaEventListener() override;
        LuaEventListener(const LuaEventListener&) = delete;
        LuaEventListener& operator=(const LuaEventListener&) = delete;

        bool Invoke(const Event& event) override;

    private:
        bool Call(const Event& event);

        struct References
        {
            sol::protected_function callback;
            sol::object extra;
        };
        std::unique_ptr<References> references;
        std::shared_ptr<const LuaStateLife> life;
    };
}

namespace Vornek
{
    // Registers a Lua listener; extra is handed to it (nil when empty).
    void ListenEvent(EventId id, std::shared_ptr<Object> source, const sol::protected_function& callback,
                     const sol::object& extra);
}
