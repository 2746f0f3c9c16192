#pragma once

#include "scripting/sol/types.h"

namespace sol
{
    // A value held in the Lua registry. An empty reference stands for nil. A reference always belongs to the main
    // thread of its state, so it stays usable when the coroutine it was taken from has finished.
    class reference
    {
    public:
        reference() noexcept = default;
        // References the value at `index` of L's stack.
        reference(lua_State* L, int index);
        reference(const reference& other);
        reference(reference&& other) noexcept;
        reference& operator=(const reference& other);
        reference& operator=(reference&& other) noexcept;
        ~reference();

        // Pushes the value (nil when empty) on L, or on the reference's own state; returns 1.
        int push() const;
        int push(lua_State* L) const;

        lua_State* lua_state() const noexcept { return L; }
        int registry_index() const noexcept { return ref; }
        // True unless the reference is empty or refers to nil.
        bool valid() const noexcept { return ref != LUA_NOREF && ref != LUA_REFNIL; }
        explicit operator bool() const noexcept { return valid(); }
        type get_type() const;
        // The same value referenced again from the main thread of `L`'s state.
        reference copy_to(lua_State* L) const;
        // Releases the value; the reference becomes empty.
        void reset() noexcept;

        // Raw equality of the referenced values (two empty references are equal).
        friend bool operator==(const reference& a, const reference& b);

    protected:
        lua_State* L = nullptr;
        int ref = LUA_NOREF;
    };

    namespace detail
    {
        // The main thread of the state that `L` belongs to.
        lua_State* main_thread(lua_State* L) noexcept;
    }
}
