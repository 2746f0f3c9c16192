/*
 * Implements the engine's root object: access to its own shared pointer and a table of script
 * fields made on first use. The other name forms of SetField and GetField convert to std::string
 * and end in the virtual ones, so a class overrides only those.
 */
#include "core/Object.h"

#include "core/WString.h"
#include "scripting/sol/sol.h"

namespace Vornek
{
    Object::Object() = default;

    // A copy starts without a self reference and without Lua fields; it never shares the original's.
    Object::Object(const Object&) : std::enable_shared_from_this<Object>()
    {
    }

    // Moving acts like copying: the source keeps its fields.
    Object::Object(Object&&) noexcept : std::enable_shared_from_this<Object>()
    {
    }

    // Assignment keeps this object's own self reference and field table.
    Object& Object::operator=(const Object&)
    {
        return *this;
    }

    Object& Object::operator=(Object&&) noexcept
    {
        return *this;
    }

    // Defined here because destroying the field table needs the complete sol::object, which the
    // header only declares.
    Object::~Object() = default;

    void Object::SetField(std::string name, sol::object value)
    {
        if (!luafields)
            luafields = std::make_unique<FieldTable>();
        (*luafields)[std::move(name)] = std::move(value);
    }

    sol::object Object::GetField(std::string name)
    {
        if (!luafields)
            return {};
        // An unknown name gives an empty object and adds no entry, as operator[] would.
        const auto found = luafields->find(name);
        return found == luafields->end() ? sol::object() : found->second;
    }

    // The wide-name forms go through the virtual slots, so a class's own field handling applies.
    void Object::SetField(const WString& name, const sol::object& value)
    {
        SetField(std::string(name.ToUtf8String()), value);
    }

    sol::object Object::GetField(const WString& name)
    {
        return GetField(std::string(name.ToUtf8String()));
    }

    void Object::SetField(const char* name, const sol::object& value)
    {
        // The explicit std::string selects the virtual form; a null name becomes the empty name.
        SetField(std::string(name ? name : ""), value);
    }

    sol::object Object::GetField(const char* name)
    {
        return GetField(std::string(name ? name : ""));
    }

    // Lists the fields for scripts, without functions and names that start with "_"; an object
    // without fields gives an empty table, not nil.
    sol::table Object::debug(sol::this_state state) const
    {
        sol::table fields = sol::table::create(state);
        if (!luafields)
            return fields;
        for (const auto& [name, value] : *luafields)
        {
            if (value.get_type() == sol::type::function)
                continue;
            if (!name.empty() && name[0] == '_')
                continue;
            fields.set(name, value);
        }
        return fields;
    }

    std::shared_ptr<Object> Object::SharedFromThis()
    {
        // The object must already be owned by a shared pointer; otherwise the standard library
        // throws std::bad_weak_ptr.
        return shared_from_this();
    }

    std::size_t Object::CountFields() const
    {
        return luafields ? luafields->size() : 0;
    }
}
