#include "core/LuaEventListener.h"

#include "core/Events.h"
#include "core/LuaStateLife.h"
#include "core/Print.h"
#include "core/ScriptErrors.h"

#include <vector>

namespace Vornek::Core
{
    LuaEventListener::LuaEventListener(const sol::protected_function& callback, const sol::object& extra)
        : references(std::make_unique<References>(References{callback, extra})),
          life(LuaStateLife::Of(callback.lua_state()))
    {
        // Called without a message handler, so the error value arrives as the script raised it.
        references->callback.set_error_handler(sol::reference());
    }

    LuaEventListener::~LuaEventListener()
    {
        // The references of a closed state went with it; releasing them there would touch freed memory. They are
        // set aside for good instead (a few bytes each).
        if (!life->IsOpen())
        {
            static auto* abandoned = new std::vector<std::unique_ptr<References>>;
            abandoned->push_back(std::move(references));
        }
    }

    bool LuaEventListener::Invoke(const Event& event)
    {
        if (!life->IsOpen())
            return true;
        try
        {
            return Call(event);
        }
        catch (const std::exception& error)
        {
            ReportScriptError(String(error.what()));
        }
        catch (...)
        {
            ReportScriptError(String("Unknown exception"));
        }
        return true;
    }

    bool LuaEventListener::Call(const Event& event)
    {
        const sol::protected_function_result result = references->callback(event, references->extra);
        const auto& values = result.values();
        if (!result.valid())
        {
            const bool text = !values.empty() && values.front().get_type() == sol::type::string;
            RuntimeError(text ? WString::FromUtf8Lossy(result.error_message()) : WString(u"Unknown Lua error."));
        }
        const bool veto = !values.empty() && values.front().get_type() == sol::type::boolean &&
                          !values.front().as<bool>();
        return !veto;
    }
}

namespace Vornek
{
    void ListenEvent(EventId id, std::shared_ptr<Object> source, const sol::protected_function& callback,
                     const sol::object& extra)
    {
        ListenEvent(id, std::move(source), std::make_shared<Core::LuaEventListener>(callback, extra));
    }
}
