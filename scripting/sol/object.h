#pragma once

#include "scripting/sol/reference.h"

namespace sol
{
    // Any Lua value. An empty object is nil.
    class object : public reference
    {
    public:
        using reference::reference;
        object() noexcept = default;
        object(const reference& value) : reference(value) {}
        object(reference&& value) noexcept : reference(std::move(value)) {}
        object(nil_t) noexcept {}

        // Whether the value converts to T under the binding's matching rules (see stack.h).
        template <class T>
        bool is() const;
        // The value converted to T (defined in stack.h).
        template <class T>
        T as() const;
    };

    // A new object holding `value` in L's state (defined in stack.h).
    template <class T>
    object make_object(lua_State* L, T&& value);
}
