#pragma once

#include "scripting/tablekey.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace sol
{
    class table;
}

namespace orvantis
{
    // What a table holds (table::kind).
    enum : std::int32_t
    {
        TABLE_OBJECT = 0,
        TABLE_NULL = 1,
        TABLE_FLOAT = 2,
        TABLE_INTEGER = 3,
        TABLE_BOOLEAN = 4,
        TABLE_STRING = 5
    };

    // The engine's dynamic, JSON-like value: null, boolean, integer, float, text, or an object of children keyed by
    // integers and names. An array is an object with the integer keys 0, 1, 2, ...
    //
    // Copies share children: copying a table copies its scalar fields and shares its child map, so a child added
    // through one handle is seen through every copy. copy(true) makes independent children.
    // Not thread-safe: a table and all its copies belong to one thread at a time.
    class table
    {
    public:
        using map_type = std::map<tablekey, table>;
        using iterator = map_type::iterator;

        // Deepest nesting of objects that conversions, copies and the text form accept.
        static constexpr std::size_t max_depth = 1000;

        double number = 0.0;
        std::int64_t integer = 0;
        bool boolean = false;
        std::string text;
        std::int32_t kind = TABLE_OBJECT;
        std::shared_ptr<map_type> children;

        // An empty object.
        table();
        table(std::nullptr_t);
        table(bool value);
        table(double value);
        table(float value);
        template <std::integral T>
            requires(!std::same_as<T, bool>)
        table(T value) : integer(static_cast<std::int64_t>(value)), kind(TABLE_INTEGER)
        {
        }
        table(const std::string& value);
        table(std::string&& value);
        table(const char* value);
        // From a JSON value. A template only so that asking whether something converts to a table never looks
        // into the JSON library's own conversions, which would ask about the table's elements while they are still
        // incomplete types.
        template <typename Json>
            requires std::same_as<Json, nlohmann::json>
        table(const Json& value);
        // From a Lua table; defined with the Lua bridge. A template only so that converting other types (a JSON
        // value, say) never has to look into sol::table, which callers of the table need not include.
        template <typename LuaTable>
            requires std::same_as<LuaTable, sol::table>
        table(const LuaTable& value);

        table(const table& other) = default;
        table(table&& other) noexcept = default;
        // Children are shared after the other fields are copied, so assigning a table from one of its own
        // descendants is safe.
        table& operator=(const table& other) = default;
        table& operator=(table&& other) noexcept = default;
        ~table();

        // Scalar assignment: the table is cleared (releasing its children), then takes the value and its kind.
        table& operator=(std::nullptr_t);
        table& operator=(bool value);
        table& operator=(std::int64_t value);
        template <std::integral T>
            requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>)
        table& operator=(T value)
        {
            return *this = static_cast<std::int64_t>(value);
        }
        table& operator=(double value);
        table& operator=(float value);
        table& operator=(const std::string& value);
        table& operator=(const char* value);

        // Null: every scalar reset, the child map released.
        void clear();
        // Scalars and kind; with deep, an object also gets its own copies of all its descendants.
        table copy(bool deep) const;
        // Whether a JSON value converts to a table within max_depth: a walk that stops at the limit, nothing made.
        static bool fits(const nlohmann::json& value);

        // The child under the key, created as null when missing. A null table becomes an object first; other
        // non-objects throw "Table value is not an object.".
        table& operator[](const tablekey& key);
        table& operator[](const std::string& key);
        table& operator[](const char* key);
        table& operator[](int index);
        table& operator[](std::int64_t index);

        // The child or end(); creates no child and changes no kind.
        iterator find(const std::string& key);
        iterator find(const char* key);
        iterator find(int index);
        iterator erase(iterator position);
        iterator begin();
        iterator end();
        // The child map, made empty on first call.
        const std::shared_ptr<map_type>& get_map();

        // Number of consecutive integer keys from 0.
        std::size_t size() const;
        // Erases integer keys from n upward, then fills missing keys below n with nulls.
        void resize(std::size_t n);
        void push_back(const table& value);

        bool empty() const;
        bool is_array() const;
        bool is_object() const { return kind == TABLE_OBJECT; }
        bool is_null() const { return kind == TABLE_NULL; }
        bool is_float() const { return kind == TABLE_FLOAT; }
        bool is_integer() const { return kind == TABLE_INTEGER; }
        bool is_number() const { return kind == TABLE_FLOAT || kind == TABLE_INTEGER; }
        bool is_boolean() const { return kind == TABLE_BOOLEAN; }
        bool is_string() const { return kind == TABLE_STRING; }

        // Never fail: text of a scalar ("null" for null and objects); the number, or 0; the boolean, or false.
        explicit operator std::string() const;
        explicit operator double() const;
        explicit operator float() const;
        explicit operator bool() const;

        // Objects are equal only when they share one child map; a float and an integer compare as numbers.
        bool operator==(const table& other) const;
        bool operator!=(const table& other) const;
        bool operator==(bool value) const;

        // JSON text, nested levels indented by one more tab than `indent`. Throws for a table that contains itself.
        std::string to_string(const std::string& indent = "") const;
        nlohmann::json to_json() const;

    private:
        map_type* find_map() const { return children.get(); }
        void require_object() const;
        void become_object();
    };
}
