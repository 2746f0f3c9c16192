#pragma once

// The type-erased core of usertypes: metatables, member lookup, properties, bases (implementation detail).
//
// Per state and class the metatable holds, besides the metamethods, these slots:
//   [1] the member table: name -> function, plain value, or a light userdata pointing to a property (member_entry)
//   [2] the __index fallback, [3] the __newindex fallback (functions, or nil)
//   [4] the static table behind the class's global table ("new", functions, values)
//   [5] the storage that owns the property entries and remembers the one written last (also the third upvalue of
//       __newindex), [6] the class_info as a light userdata

#include "scripting/sol/stack.h"

#include <memory>
#include <string_view>

namespace sol::detail
{
    // A property: reads and writes of one member name. Both return the number of values pushed, or -1 with the
    // error value pushed; they never throw and never raise Lua errors themselves.
    struct member_entry
    {
        virtual ~member_entry() = default;
        // The object is at index 1 and the key at 2 (more may follow); pushes the value.
        virtual int get(lua_State* L) noexcept = 0;
        // The object is at index 1, the key at 2 and the new value at 3 (more may follow).
        virtual int set(lua_State* L) noexcept = 0;
    };

    // Pushes the class's metatable in L, making the plain metatable of a class that has no usertype there.
    void push_metatable(lua_State* L, const class_info& info);

    // Creates the usertype of `info` under the global `name` (replacing an earlier one of the same class).
    void create_usertype(lua_State* L, class_info& info, std::string_view name);
    void add_base(lua_State* L, class_info& derived, const class_info& base, void* (*up)(void*));

    // Each takes the value from the top of the stack. A name that starts with "__" is a metamethod: "__index"
    // and "__newindex" become the fallbacks for names the usertype does not bind; "__gc" stays the binding's.
    void set_member_value(lua_State* L, const class_info& info, std::string_view name);
    void set_member_entry(lua_State* L, const class_info& info, std::string_view name,
                          std::unique_ptr<member_entry> entry);
    // Sets "new" on the class table.
    void set_constructor(lua_State* L, const class_info& info);

    // Messages of property failures.
    inline constexpr const char* readonly_message = "sol: cannot write to a readonly property";
}
