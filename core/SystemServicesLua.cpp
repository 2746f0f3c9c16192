/*
 * Registers the process services as global functions in the given Lua state.
 */
#include "core/SystemServices.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek::Core
{
    void BindSystemServices(sol::state* lua)
    {
        lua->set_function("Millisecs", &Millisecs);
        // Same function as "Millisecs", so both names count from one shared start.
        lua->set_function("CurrentTime", &Millisecs);
        lua->set_function("Sleep", &Sleep);
        lua->set_function("Uuid", &Uuid);
        lua->set_function("GetMemoryUsage", &GetMemoryUsage);
        lua->set_function("Input", [](const WString& prompt) { return Input(prompt); });
    }
}
