#pragma once

#include <memory>
#include <string>
#include <unordered_map>

namespace sol
{
    class object;
    class state;
    class table;
    struct this_state;
}

namespace Vornek
{
    class WString;

    // Root of every engine class: shared ownership of itself, plus a table of fields that scripts attach to the
    // object under names its class does not define. The field table is main-thread only.
    class Object : public std::enable_shared_from_this<Object>
    {
    public:
        Object();
        Object(const Object& other);
        Object(Object&& other) noexcept;
        Object& operator=(const Object& other);
        Object& operator=(Object&& other) noexcept;
        virtual void SetField(std::string name, sol::object value);
        virtual sol::object GetField(std::string name);
        virtual sol::table debug(sol::this_state state) const;
        virtual ~Object();

        std::shared_ptr<Object> SharedFromThis();
        void SetField(const WString& name, const sol::object& value);
        sol::object GetField(const WString& name);
        // A literal name is UTF-8 (and would otherwise fit both forms above).
        void SetField(const char* name, const sol::object& value);
        sol::object GetField(const char* name);

        // Number of Lua fields ever set on this object (a field set to nil still counts).
        std::size_t CountFields() const;

        // Publishes the usertype "Object": "debug", the length (CountFields) and equality of the engine object.
        static void BindClass(sol::state* lua);

    private:
        using FieldTable = std::unordered_map<std::string, sol::object>;
        std::unique_ptr<FieldTable> luafields;
    };
}
