/*
 * Connects the engine's table and tablekey to Lua in both directions. Metamethods registered by
 * bind_orvantis read their arguments straight from the Lua stack, turn the Lua key into a tablekey
 * and work on the child map behind the userdata. Values written by scripts go through
 * value_from_lua, which deep-copies Lua tables with LuaTableConverter but shares the children of
 * engine tables. Because children are shared, both routes refuse a value that would make a table
 * contain itself. Lua counts from 1 and the engine from 0, so number keys shift by one on the way
 * in.
 */
#include "scripting/TableLua.h"

#include "scripting/TableNesting.h"
#include "scripting/sol/stack.h"
#include "scripting/sol/state.h"
#include "scripting/sol/usertype.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace orvantis
{
    namespace
    {
        constexpr const char* INDEX_OUT_OF_RANGE = "Table index out of range.";

        // Integers a double holds exactly; Lua integers beyond them are kept as integers so they are not rounded.
        constexpr lua_Integer EXACT_IN_DOUBLE = lua_Integer(1) << 53;

        // ---- Keys -------------------------------------------------------------------------------------------

        // The Lua number at `index` as an integer, non-integral numbers rounded half away from zero; nothing for
        // NaN and for numbers beyond the 64-bit range.
        std::optional<lua_Integer> lua_number_index(lua_State* L, int index)
        {
            // Integers and floats with an integral value take this exact path, so a large 64-bit
            // integer is never rounded through a double.
            int exact = 0;
            const lua_Integer integer = lua_tointegerx(L, index, &exact);
            if (exact)
                return integer;
            // Only fractional or out-of-range numbers get here: 2.5 becomes 3 and -2.5 becomes -3.
            const double rounded = std::round(lua_tonumber(L, index));
            constexpr double limit = 9223372036854775808.0; // 2^63
            // The negated test also catches NaN, for which both comparisons are false. The upper
            // bound is exclusive because 2^63 itself does not fit a 64-bit integer, while -2^63
            // does; casting a value outside the range would be undefined.
            if (!(rounded >= -limit && rounded < limit))
                return std::nullopt;
            return static_cast<lua_Integer>(rounded);
        }

        // The key of Lua index n, which is n-1; nothing when it falls outside the keys a table can hold.
        std::optional<tablekey> key_of_lua_index(lua_State* L, int index)
        {
            const auto n = lua_number_index(L, index);
            // Both bounds are one higher than the 32-bit key range because n-1 is stored: n =
            // 2147483648 still gives key 2147483647, and n = -2147483648 is refused since n-1
            // would underflow.
            if (!n || *n <= std::numeric_limits<std::int32_t>::min() ||
                *n > lua_Integer(std::numeric_limits<std::int32_t>::max()) + 1)
                return std::nullopt;
            return tablekey(static_cast<std::int64_t>(*n - 1));
        }

        // Expects a string or a number, since lua_tolstring returns null for other types. The
        // explicit length keeps embedded zero bytes. A number is converted in place on the stack,
        // so callers that need the original must pass a copy.
        std::string lua_text(lua_State* L, int index)
        {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            return std::string(text, length);
        }

        // The key for a read: nothing when no child can be there (Lua indices below 1 and beyond the key range).
        std::optional<tablekey> key_for_reading(lua_State* L, int index)
        {
            switch (lua_type(L, index))
            {
            case LUA_TNUMBER:
            {
                const auto n = lua_number_index(L, index);
                // Rounding comes before the test: 0.4 becomes 0 and finds nothing, while 1.5
                // becomes 2 and looks up key 1.
                return n && *n >= 1 ? key_of_lua_index(L, index) : std::nullopt;
            }
            case LUA_TSTRING:
                return tablekey(lua_text(L, index));
            default:
                sol::detail::throw_no_match();
            }
        }

        // Unlike a read, which answers nil, a write with a number outside the key range raises an
        // error, because the value would otherwise be lost silently.
        tablekey key_for_writing(lua_State* L, int index)
        {
            switch (lua_type(L, index))
            {
            case LUA_TNUMBER:
                if (auto key = key_of_lua_index(L, index))
                    return std::move(*key);
                throw std::runtime_error(INDEX_OUT_OF_RANGE);
            case LUA_TSTRING:
                return tablekey(lua_text(L, index));
            default:
                sol::detail::throw_no_match();
            }
        }

        // ---- Values -----------------------------------------------------------------------------------------

        table number_from_lua(lua_State* L, int index)
        {
            int exact = 0;
            const lua_Integer integer = lua_tointegerx(L, index, &exact);
            // Up to 2^53 in magnitude an integer becomes a float without loss; 9007199254740993
            // (2^53 + 1) has no exact double and stays an integer.
            if (exact && (integer > EXACT_IN_DOUBLE || integer < -EXACT_IN_DOUBLE))
                return table(static_cast<std::int64_t>(integer));
            return table(static_cast<double>(lua_tonumber(L, index)));
        }

        // Hands scalars to Lua as native values, so scripts can calculate with them directly; only
        // objects become userdata. A null child reaches the default case and reads as nil, the
        // same as a missing key.
        void push_child(lua_State* L, const table& child)
        {
            switch (child.kind)
            {
            case TABLE_OBJECT:
                push_table(L, child);
                break;
            case TABLE_FLOAT:
                lua_pushnumber(L, child.number);
                break;
            case TABLE_INTEGER:
                lua_pushinteger(L, child.integer);
                break;
            case TABLE_BOOLEAN:
                lua_pushboolean(L, child.boolean);
                break;
            case TABLE_STRING:
                lua_pushlstring(L, child.text.data(), child.text.size());
                break;
            default:
                lua_pushnil(L);
                break;
            }
        }

        // True when `map` is `value`'s own child map or the child map of one of its descendants.
        bool reaches(const table& value, const table::map_type* map)
        {
            // An explicit work list replaces recursion, so deep nesting cannot exhaust the call
            // stack. The set of visited maps makes a map shared by several parents get scanned
            // once, and also ends the walk if the maps form a loop.
            std::unordered_set<const table::map_type*> seen;
            std::vector<const table::map_type*> pending;
            if (value.is_object() && value.children)
                pending.push_back(value.children.get());
            while (!pending.empty())
            {
                const table::map_type* current = pending.back();
                pending.pop_back();
                if (current == map)
                    return true;
                if (!seen.insert(current).second)
                    continue;
                for (const auto& [key, child] : *current)
                    if (child.is_object() && child.children)
                        pending.push_back(child.children.get());
            }
            return false;
        }

        // Converts Lua tables, remembering each one made so that a table met twice is converted once and shared.
        class LuaTableConverter
        {
        public:
            explicit LuaTableConverter(lua_State* L) : L(L) {}

            table convert(int index)
            {
                // The pushes below would shift a relative index: -1 would soon name the nil key
                // instead of the table.
                index = lua_absindex(L, index);
                const void* identity = lua_topointer(L, index);
                // Only finished tables are in this map. A table still being converted is therefore
                // not found here and goes on to nesting.enter, which refuses it as containing
                // itself.
                if (auto made = converted.find(identity); made != converted.end())
                    return made->second;
                nesting.enter(identity);
                // Each level of recursion keeps its key and value on the Lua stack, and Lua does
                // not grow that stack for C code by itself.
                if (!lua_checkstack(L, 3))
                    throw std::runtime_error(TABLE_TOO_DEEP);
                table result;
                auto& map = *result.get_map();
                // A nil key starts the traversal. lua_next reads the raw table, so no metamethod
                // of the script runs during the conversion.
                lua_pushnil(L);
                while (lua_next(L, index))
                {
                    convert_pair(map);
                    // Drops the value but leaves the key, which lua_next needs to find the next
                    // pair.
                    lua_pop(L, 1);
                }
                nesting.leave();
                // The stored copy shares its children with the returned one, so in {a = x, b = x}
                // both members end up with the same child map.
                converted.emplace(identity, result);
                return result;
            }

        private:
            lua_State* L;
            TableNesting nesting;
            std::unordered_map<const void*, table> converted;

            // The pair of lua_next: the key below the value on top of the stack.
            void convert_pair(table::map_type& map)
            {
                std::optional<tablekey> key;
                // The type is tested before any text is taken, because lua_tolstring would turn a
                // number key into a string in place and lua_next would then lose its position.
                if (lua_type(L, -2) == LUA_TNUMBER)
                {
                    // Rounding can bring two Lua keys together: 1 and 1.4 both become key 0, and
                    // the pair visited later replaces the earlier one.
                    key = key_of_lua_index(L, -2);
                    // A number key that cannot be represented fails the whole conversion, whereas
                    // a boolean or other key type just skips its pair.
                    if (!key)
                        throw std::runtime_error(INDEX_OUT_OF_RANGE);
                }
                else if (lua_type(L, -2) == LUA_TSTRING)
                    key = tablekey(lua_text(L, -2));
                else
                    return;

                switch (lua_type(L, -1))
                {
                case LUA_TBOOLEAN:
                    map.insert_or_assign(std::move(*key), table(lua_toboolean(L, -1) != 0));
                    break;
                case LUA_TNUMBER:
                    map.insert_or_assign(std::move(*key), number_from_lua(L, -1));
                    break;
                case LUA_TSTRING:
                    map.insert_or_assign(std::move(*key), table(lua_text(L, -1)));
                    break;
                case LUA_TTABLE:
                    // The nested call leaves the stack as it found it, with this pair still on
                    // top, so the loop in convert can go on.
                    map.insert_or_assign(std::move(*key), convert(-1));
                    break;
                // Functions, userdata and other types are left out. Engine tables inside a Lua
                // table are userdata and so are dropped too, which means a converted table never
                // shares children with an existing engine table.
                default:
                    break;
                }
            }
        };

        // The value a script assigns into the table whose child map is `target`.
        table value_from_lua(lua_State* L, int index, const table::map_type& target)
        {
            switch (lua_type(L, index))
            {
            case LUA_TNIL:
                // Assigning nil stores a null child instead of erasing the key. Indexing then
                // gives nil, but the key stays in the map and pairs still visits it.
                return table(nullptr);
            case LUA_TBOOLEAN:
                return table(lua_toboolean(L, index) != 0);
            case LUA_TNUMBER:
                return number_from_lua(L, index);
            case LUA_TSTRING:
                return table(lua_text(L, index));
            case LUA_TTABLE:
                // The result is built from new maps only, so it needs no check against the target.
                return table_from_lua(L, index);
            case LUA_TUSERDATA:
            {
                const table* other = sol::detail::to_class<table>(L, index);
                if (!other)
                    throw std::runtime_error("userdata must be a C++ table");
                // A copied engine table shares its child map, so t.a = t or t.a.b = t would close
                // a loop of shared maps. The check looks for the target map anywhere below the
                // assigned value and refuses it before anything is stored.
                if (reaches(*other, &target))
                    throw std::runtime_error(TABLE_CONTAINS_ITSELF);
                return *other;
            }
            default:
                throw std::runtime_error("assigning illegal type to C++ table");
            }
        }

        // ---- "orvantis_table" ------------------------------------------------------------------------------

        table& self_table(lua_State* L)
        {
            table* self = sol::detail::to_class<table>(L, 1);
            if (!self)
                sol::detail::throw_no_match();
            return *self;
        }

        int table_index(lua_State* L)
        {
            const table& self = self_table(L);
            const auto key = key_for_reading(L, 2);
            // Indexing a scalar handed out by pairs, or an object without children, gives nil and
            // raises no error.
            if (!key || !self.children)
            {
                lua_pushnil(L);
                return 1;
            }
            const auto child = self.children->find(*key);
            if (child == self.children->end())
                lua_pushnil(L);
            else
                push_child(L, child->second);
            return 1;
        }

        int table_new_index(lua_State* L)
        {
            table& self = self_table(L);
            // The key is checked before get_map is called, so a bad key throws without touching
            // the table.
            tablekey key = key_for_writing(L, 2);
            // A table that is not an object (a value handed out by pairs) writes into a map of its own.
            auto& map = *self.get_map();
            // The value is converted in full before the insertion. If it is refused, the child
            // already stored under the key stays as it was.
            table value = value_from_lua(L, 3, map);
            map.insert_or_assign(std::move(key), std::move(value));
            return 0;
        }

        int table_length(lua_State* L)
        {
            lua_pushinteger(L, static_cast<lua_Integer>(self_table(L).size()));
            return 1;
        }

        // Step of pairs: the state is the table, the control value the key handed out last. Finding the next key
        // by value keeps the loop sound whatever the loop's body does to the table.
        int table_next(lua_State* L)
        {
            const table& self = self_table(L);
            // On the first step the control value is nil and iteration starts at the smallest key;
            // afterwards it must be a tablekey userdata, because that is what the previous step
            // returned.
            const tablekey* last = lua_isnoneornil(L, 2) ? nullptr : sol::detail::to_class<tablekey>(L, 2);
            if (!lua_isnoneornil(L, 2) && !last)
                sol::detail::throw_no_match();
            if (!self.children)
            {
                lua_pushnil(L);
                lua_pushnil(L);
                return 2;
            }
            const auto next = last ? self.children->upper_bound(*last) : self.children->begin();
            if (next == self.children->end())
            {
                // A nil key is what ends Lua's generic for loop.
                lua_pushnil(L);
                lua_pushnil(L);
                return 2;
            }
            sol::stack::push(L, next->first);
            // Values stay wrapped here even when they are scalars, unlike the result of indexing,
            // so the loop variable is a userdata whose type and text come from the metamethods
            // below.
            push_table(L, next->second);
            return 2;
        }

        int table_pairs(lua_State* L)
        {
            const table& self = self_table(L);
            // Lua's generic for expects three values: the step function, the state it receives as
            // argument 1, and the first control value. The state is a new userdata sharing the
            // same children, so changes made inside the loop are seen by later steps.
            lua_pushcfunction(L, &sol::detail::protect<&table_next>);
            push_table(L, self);
            lua_pushnil(L);
            return 3;
        }

        // Lua may call this with some other userdata on one side; that operand converts to null
        // and the result is false, not an error.
        int table_equal(lua_State* L)
        {
            const table* a = sol::detail::to_class<table>(L, 1);
            const table* b = sol::detail::to_class<table>(L, 2);
            lua_pushboolean(L, a && b && *a == *b);
            return 1;
        }

        int table_to_string(lua_State* L)
        {
            const std::string text(self_table(L));
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }

        // Uses the names of Lua's own type function, so a number wrapped by pairs reports "number"
        // and not "userdata".
        const char* lua_type_name(const table& value)
        {
            switch (value.kind)
            {
            case TABLE_OBJECT:
                return "table";
            case TABLE_NULL:
                return "nil";
            case TABLE_FLOAT:
            case TABLE_INTEGER:
                return "number";
            case TABLE_STRING:
                return "string";
            case TABLE_BOOLEAN:
                return "boolean";
            default:
                return "userdata";
            }
        }

        int table_type(lua_State* L)
        {
            lua_pushstring(L, lua_type_name(self_table(L)));
            return 1;
        }

        // ---- "orvantis_tablekey" ---------------------------------------------------------------------------

        const tablekey& self_key(lua_State* L)
        {
            const tablekey* self = sol::detail::to_class<tablekey>(L, 1);
            if (!self)
                sol::detail::throw_no_match();
            return *self;
        }

        int key_to_string(lua_State* L)
        {
            const std::string text(self_key(L));
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }

        int key_type(lua_State* L)
        {
            lua_pushstring(L, self_key(L).is_name() ? "string" : "number");
            return 1;
        }

        // Text of one operand of "..": a key's text, or a string or number as Lua writes it.
        std::string concat_operand(lua_State* L, int index)
        {
            if (const tablekey* key = sol::detail::to_class<tablekey>(L, index))
                return std::string(*key);
            const int type = lua_type(L, index);
            if (type != LUA_TSTRING && type != LUA_TNUMBER)
                sol::detail::throw_no_match();
            lua_pushvalue(L, index); // lua_tolstring converts numbers in place: convert a copy
            std::string text = lua_text(L, -1);
            lua_pop(L, 1);
            return text;
        }

        // Lua calls this when either side is a key, so both operands are treated alike: "item" ..
        // key and key .. 3 both work.
        int key_concat(lua_State* L)
        {
            const std::string text = concat_operand(L, 1) + concat_operand(L, 2);
            lua_pushlstring(L, text.data(), text.size());
            return 1;
        }
    }

    // The handlers are passed as plain lua_CFunction values, so they fetch and check their own
    // arguments. Scripts cannot construct either type; they only receive instances from the engine
    // side.
    void bind_orvantis(sol::state* state)
    {
        using sol::meta_function;
        using sol::detail::protect;
        state->new_usertype<tablekey>(
            "orvantis_tablekey", "new", sol::no_constructor,
            meta_function::to_string, lua_CFunction(&protect<&key_to_string>),
            meta_function::type, lua_CFunction(&protect<&key_type>),
            meta_function::concatenation, lua_CFunction(&protect<&key_concat>));
        state->new_usertype<table>(
            "orvantis_table", "new", sol::no_constructor,
            meta_function::index, lua_CFunction(&protect<&table_index>),
            meta_function::new_index, lua_CFunction(&protect<&table_new_index>),
            meta_function::length, lua_CFunction(&protect<&table_length>),
            meta_function::pairs, lua_CFunction(&protect<&table_pairs>),
            meta_function::equal_to, lua_CFunction(&protect<&table_equal>),
            meta_function::to_string, lua_CFunction(&protect<&table_to_string>),
            meta_function::type, lua_CFunction(&protect<&table_type>));
    }

    void push_table(lua_State* L, const table& value)
    {
        sol::stack::push(L, value);
    }

    // The converter lives for one call, so sharing is remembered only within it: assigning the
    // same Lua table twice gives two independent copies. On failure the keys and values left by
    // every open level are removed by resetting the top.
    table table_from_lua(lua_State* L, int index)
    {
        const int top = lua_gettop(L);
        try
        {
            return LuaTableConverter(L).convert(index);
        }
        catch (...)
        {
            lua_settop(L, top);
            throw;
        }
    }

    // The constraint accepts exactly sol::table, so no other type converts through this
    // constructor. An empty reference or a value that is not a table leaves the
    // default-constructed table.
    template <typename LuaTable>
        requires std::same_as<LuaTable, sol::table>
    table::table(const LuaTable& value) : table()
    {
        lua_State* L = value.lua_state();
        if (!L || value.get_type() != sol::type::table)
            return;
        value.push(L);
        const int pushed = lua_gettop(L);
        try
        {
            *this = table_from_lua(L, pushed);
        }
        catch (...)
        {
            // table_from_lua has already restored the stack to the pushed table; this removes that
            // table as well before the exception goes on.
            lua_settop(L, pushed - 1);
            throw;
        }
        lua_settop(L, pushed - 1);
    }

    // The template body is visible only here, so the one permitted instantiation must be made here
    // for other units to link.
    template table::table(const sol::table&);
}
