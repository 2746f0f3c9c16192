/*
 * Registers the timer type, with Object as its base, and its factory in Lua.
 */
#include "core/Timer.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void Timer::BindClass(sol::state* lua)
    {
        lua->new_usertype<Timer>("TimerClass", sol::base_classes, sol::bases<Object>());
        lua->set_function("CreateTimer", &CreateTimer);
    }
}
