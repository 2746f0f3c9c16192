#pragma once

// Per-state bookkeeping of the binding layer (implementation detail, not for engine code).

#include "scripting/sol/types.h"

#include <exception>

namespace sol::detail
{
    struct state_data
    {
        exception_handler_function exception_handler = &default_exception_handler;
        // An exception that a bound function let through, on its way to the C++ code that entered Lua.
        std::exception_ptr pending;
    };

    // The data of L's state, made on first use.
    state_data& data_of(lua_State* L);

    // Takes the exception waiting to leave Lua, if any.
    std::exception_ptr take_pending_exception(lua_State* L);
    bool has_pending_exception(lua_State* L);

    // The text of the value at `index` without calling metamethods: strings and numbers as Lua writes them,
    // anything else as "(error object is a <type> value)".
    std::string error_text(lua_State* L, int index);
}
