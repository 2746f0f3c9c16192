#pragma once

// The Lua side of the dynamic table: the usertypes "orvantis_table" and "orvantis_tablekey".

#include "scripting/table.h"

struct lua_State;

namespace sol
{
    class state;
}

namespace orvantis
{
    // In Lua a table is a userdata holding a copy of the engine's table (so it shares its children), and a key a
    // userdata holding a copy of the key; the binding pushes them by value.
    using tablewrapper = table;
    using tablekeywrapper = tablekey;

    // Publishes the usertypes "orvantis_tablekey" and "orvantis_table" (in that order). Every table and key the
    // engine pushes afterwards to this state reads, writes, counts, iterates, compares and prints through them.
    void bind_orvantis(sol::state* state);

    // Pushes an "orvantis_table" userdata that shares the children of `value`.
    void push_table(lua_State* L, const table& value);

    // Converts the Lua table at `index` into an object: numbers become floats (integers beyond 2^53 stay
    // integers), Lua index n becomes key n-1, pairs of other key or value types are skipped. A Lua table met twice
    // converts once and is shared; one that contains itself is refused ("Table contains itself."). Throws
    // std::runtime_error and leaves the stack as it was on failure.
    table table_from_lua(lua_State* L, int index);
}
