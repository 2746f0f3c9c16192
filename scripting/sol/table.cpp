/*
 * Creates Lua tables, measures them and walks their pairs; each operation pushes the table briefly
 * and pops what it added, so the stack height stays the same.
 */
#include "scripting/sol/table.h"

namespace sol
{
    table table::create(lua_State* L, int arraySize, int hashSize)
    {
        lua_createtable(L, arraySize, hashSize);
        table made(L, -1);
        lua_pop(L, 1);
        return made;
    }

    std::size_t table::size() const
    {
        if (!valid())
            return 0;
        push(L);
        const std::size_t length = lua_rawlen(L, -1);
        lua_pop(L, 1);
        return length;
    }

    bool table::empty() const
    {
        if (!valid())
            return true;
        push(L);
        lua_pushnil(L);
        const bool none = lua_next(L, -2) == 0;
        // On an empty table lua_next removes the nil key and adds nothing, leaving 1 value;
        // otherwise table, key and value make 3.
        lua_settop(L, lua_gettop(L) - (none ? 1 : 3));
        return none;
    }

    table::iterator::iterator(const table& owner) : owner(&owner), done(!owner.valid())
    {
        if (!done)
            advance();
    }

    table::iterator& table::iterator::operator++()
    {
        advance();
        return *this;
    }

    void table::iterator::advance()
    {
        lua_State* L = owner->lua_state();
        owner->push(L);
        // A key handle without a Lua state means the walk has not started, and nil asks for the
        // first pair.
        if (done || current.first.lua_state() == nullptr)
            lua_pushnil(L);
        else
            current.first.push(L);
        if (lua_next(L, -2) == 0)
        {
            lua_pop(L, 1);
            // Iterators compare by this flag alone, so setting it makes this one equal to end().
            done = true;
            current = {};
            return;
        }
        current.second = object(L, -1);
        current.first = object(L, -2);
        lua_pop(L, 3);
    }
}
