/*
 * Keeps Lua values alive from C++ by storing them in the registry and holding the integer slot
 * that luaL_ref returns. Each valid reference owns its slot: copying takes a new one, moving hands
 * it over, and reset gives it back. Pushing reads the slot onto a stack, which is how comparison
 * and type queries reach the value.
 */
#include "scripting/sol/reference.h"

namespace sol
{
    namespace detail
    {
        // References hold the main thread because a coroutine may be collected while they still
        // exist.
        lua_State* main_thread(lua_State* L) noexcept
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
            lua_State* main = lua_tothread(L, -1);
            lua_pop(L, 1);
            return main;
        }
    }

    reference::reference(lua_State* state, int index) : L(detail::main_thread(state))
    {
        // The index is resolved on the caller's own stack; the copy then moves to the main
        // thread's stack, where luaL_ref pops it.
        lua_pushvalue(state, index);
        if (state != L)
            lua_xmove(state, L, 1);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    reference::reference(const reference& other) : L(other.L)
    {
        if (other.valid())
        {
            other.push(L);
            ref = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        else
            ref = other.ref;
    }

    reference::reference(reference&& other) noexcept : L(other.L), ref(other.ref)
    {
        // Leaves the source without a slot, so its destructor does not release the one now owned
        // here.
        other.ref = LUA_NOREF;
    }

    reference& reference::operator=(const reference& other)
    {
        if (this != &other)
        {
            // The new slot is taken before the move assignment releases the old one.
            reference copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    reference& reference::operator=(reference&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            L = other.L;
            ref = other.ref;
            other.ref = LUA_NOREF;
        }
        return *this;
    }

    reference::~reference()
    {
        reset();
    }

    void reference::reset() noexcept
    {
        if (L && valid())
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        // Makes a second reset harmless; releasing a slot twice would let luaL_ref hand it to two
        // owners.
        ref = LUA_NOREF;
    }

    int reference::push() const
    {
        return push(L);
    }

    int reference::push(lua_State* target) const
    {
        // The slot number only has meaning in the registry it came from, so target must be a
        // thread of the same Lua state. One value is pushed in either case, keeping callers' stack
        // counts right.
        if (valid())
            lua_rawgeti(target, LUA_REGISTRYINDEX, ref);
        else
            lua_pushnil(target);
        return 1;
    }

    type reference::get_type() const
    {
        if (!valid())
            return type::lua_nil;
        push(L);
        const int t = lua_type(L, -1);
        lua_pop(L, 1);
        // The cast relies on the enumerators of type having the values of Lua's LUA_T constants.
        return static_cast<type>(t);
    }

    reference reference::copy_to(lua_State* target) const
    {
        if (!valid())
        {
            reference nil;
            nil.L = target ? detail::main_thread(target) : nullptr;
            nil.ref = ref == LUA_REFNIL ? LUA_REFNIL : LUA_NOREF;
            return nil;
        }
        push(L);
        reference copy(target ? target : L, -1);
        lua_pop(L, 1);
        return copy;
    }

    bool operator==(const reference& a, const reference& b)
    {
        // Two references without a value are equal, and one without a value never equals one that
        // has it.
        if (!a.valid() || !b.valid())
            return a.valid() == b.valid();
        lua_State* L = a.L;
        a.push(L);
        b.push(L);
        // Raw comparison runs no __eq metamethod, so two distinct tables differ even with equal
        // contents.
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return same;
    }

    std::string_view type_name(type t) noexcept
    {
        switch (t)
        {
        case type::none: return "no value";
        case type::lua_nil: return "nil";
        case type::boolean: return "boolean";
        case type::lightuserdata: return "userdata";
        case type::number: return "number";
        case type::string: return "string";
        case type::table: return "table";
        case type::function: return "function";
        case type::userdata: return "userdata";
        case type::thread: return "thread";
        }
        return "?";
    }
}
