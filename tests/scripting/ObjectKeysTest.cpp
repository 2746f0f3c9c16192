/*
 * Walks the Lua registry for usertypes that have Object among their direct or indirect bases, and
 * publishes their metatables as globals for Lua scripts to inspect. The first test compares the
 * metatables themselves; the second makes objects and tries their length, equality and debug. Both
 * must call PublishObjectUsertypes before their script, which reads the globals it sets. Asserts
 * that fail in a script come back through Check as text, so the test output shows the Lua message.
 */
#include "ScriptingFixture.h"

#include "core/Object.h"
#include "scripting/sol/usertype.h"

#include <algorithm>
#include <string>
#include <vector>

// Every usertype built on Object answers the Object keys: "#" (the field count), "==" (the same engine object),
// "debug", and whatever metamethods its bases bind, such as the field fallback. Checked over every usertype the
// engine registers, so a class added later is covered without naming it here.

namespace
{
    using sol::detail::class_info;

    // Goes through the links depth first, so bases of bases are included, while the starting class
    // is not added. The search before each push keeps a base that is reached along two paths from
    // being listed twice.
    void CollectBases(const class_info& derived, std::vector<const class_info*>& bases)
    {
        for (const sol::detail::base_link& link : derived.bases)
            if (std::find(bases.begin(), bases.end(), link.base) == bases.end())
            {
                bases.push_back(link.base);
                CollectBases(*link.base, bases);
            }
    }

    // Sets the global "Registered": class name -> { mt = metatable, bases = { metatables of its bases } } for every
    // usertype of the state that derives from Object, and "ObjectMetatable".
    void PublishObjectUsertypes(lua_State* L)
    {
        // The address of this class_info serves twice: as the value looked for among the bases and
        // as the registry key of Object's own metatable.
        const class_info& object = sol::detail::info_of<Vornek::Object>();
        lua_newtable(L);
        // Kept as an absolute index, because the pushes inside the loop would shift a negative
        // one.
        const int registered = lua_gettop(L);
        // A nil key asks lua_next for the first entry; after that, the key left on the stack leads
        // to the next.
        lua_pushnil(L);
        while (lua_next(L, LUA_REGISTRYINDEX) != 0)
        {
            // A usertype's metatable sits under its class_info and names it in slot 6.
            bool usertype = false;
            // The registry also holds entries of other shapes, such as references under integer
            // keys, so both types are checked before slot 6 is read.
            if (lua_type(L, -2) == LUA_TLIGHTUSERDATA && lua_type(L, -1) == LUA_TTABLE)
            {
                // With the slot pushed, the stack holds key, metatable and slot value at -3, -2
                // and -1. lua_rawgeti pushes a value even when the slot is empty, so the pop below
                // balances in either case.
                usertype = lua_rawgeti(L, -1, 6) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == lua_touserdata(L, -3);
                lua_pop(L, 1);
            }
            // Null for a key that is no userdata, and of unknown type for a foreign light
            // userdata, so it may be dereferenced only when usertype is true.
            const auto* info = static_cast<const class_info*>(lua_touserdata(L, -2));
            std::vector<const class_info*> bases;
            if (usertype)
                CollectBases(*info, bases);
            // Object is not among its own bases and is passed over here; its metatable is
            // published separately after the loop.
            if (std::find(bases.begin(), bases.end(), &object) != bases.end())
            {
                lua_createtable(L, 0, 2);
                // The new table is on top, so -2 is the metatable; the copy leaves the original in
                // place for the pop that ends the pass.
                lua_pushvalue(L, -2);
                lua_setfield(L, -2, "mt");
                lua_newtable(L);
                int count = 0;
                for (const class_info* base : bases)
                {
                    // A base without a metatable in this state is skipped. count advances only on
                    // a hit, so the list has no holes and ipairs in the script reaches its end.
                    if (lua_rawgetp(L, LUA_REGISTRYINDEX, base) == LUA_TTABLE)
                        lua_rawseti(L, -2, ++count);
                    else
                        lua_pop(L, 1);
                }
                lua_setfield(L, -2, "bases");
                // Pops the class table, which leaves key and metatable as lua_next delivered them.
                // Entries are keyed by name, so of two classes with equal names only the later
                // would remain.
                lua_setfield(L, registered, info->name.c_str());
            }
            // Drops the value but keeps the key, which lua_next needs to continue.
            lua_pop(L, 1);
        }
        // The last lua_next popped its key and pushed nothing, so the collected table is on top
        // again.
        lua_setglobal(L, "Registered");
        lua_rawgetp(L, LUA_REGISTRYINDEX, &object);
        lua_setglobal(L, "ObjectMetatable");
    }

    class ObjectKeys : public ScriptingTest::Fixture
    {
    protected:
        std::string Check(const std::string& code)
        {
            try
            {
                lua->script(code, "test");
            }
            catch (const sol::error& failure)
            {
                return failure.what();
            }
            return "";
        }
    };
}

TEST_F(ObjectKeys, EveryObjectUsertypeCarriesTheObjectKeysAndItsBasesMetamethods)
{
    PublishObjectUsertypes(lua->lua_state());
    // Problems are gathered and joined at the end, so one run names them together. lookup accepts
    // a table or a function as __index and calls the function with nil as the object, so "debug"
    // has to be found by its key alone. The lower bound on count keeps an empty Registered table
    // from passing.
    EXPECT_EQ(Check(R"(
        local count, problems = 0, {}
        local function expect(ok, text) if not ok then problems[#problems + 1] = text end end
        local function lookup(mt, key)
            local index = rawget(mt, "__index")
            if type(index) == "table" then return index[key] end
            return index(nil, key)
        end
        for name, class in pairs(Registered) do
            count = count + 1
            local mt = class.mt
            expect(rawget(mt, "__len") == rawget(ObjectMetatable, "__len"), name .. ": __len is not Object's")
            expect(type(rawget(mt, "__eq")) == "function", name .. ": no __eq")
            expect(type(lookup(mt, "debug")) == "function", name .. ": no debug")
            -- [9] lists the metamethods a class answers; [2] and [3] hold the field fallback pair.
            for _, base in ipairs(class.bases) do
                for key in pairs(rawget(base, 9)) do
                    expect(rawget(rawget(mt, 9), key) ~= nil, name .. ": lacks its base's " .. key)
                end
                for slot = 2, 3 do
                    expect(rawget(base, slot) == nil or rawget(mt, slot) ~= nil, name .. ": lacks the field fallback")
                end
            end
        end
        assert(count >= 15, "only " .. count .. " usertypes derive from Object")
        assert(#problems == 0, table.concat(problems, "\n"))
    )"),
              "");
}

TEST_F(ObjectKeys, DerivedObjectsCountTheirFieldsCompareByIdentityAndListThemselves)
{
    PublishObjectUsertypes(lua->lua_state());
    // Four classes are made by script functions; others join if the metatable of their global
    // table has an __index table with new. A maker that fails or gives nil is passed over, except
    // for those four, so checked reaches at least 4. Two objects from one maker must differ, which
    // rules out comparison by content.
    EXPECT_EQ(Check(R"(
        local made = {
            TimerClass = function() return CreateTimer(1000) end,
            BufferClass = function() return CreateBuffer(8) end,
            BufferStreamClass = function() return CreateBufferStream() end,
            MaterialClass = function() return CreateMaterial() end,
        }
        for name in pairs(Registered) do
            local class = _G[name]
            local meta = type(class) == "table" and getmetatable(class)
            local static = meta and rawget(meta, "__index")
            if made[name] == nil and type(static) == "table" and static.new then
                made[name] = function() return static.new() end
            end
        end
        local checked = 0
        for name, make in pairs(made) do
            local ok, a = pcall(make)
            if ok and a ~= nil then
                local b = make()
                assert(#a == 0, name .. ": a new object has no fields")
                assert(a == a and a ~= b, name .. ": == is identity")
                assert(type(a:debug()) == "table", name .. ": debug")
                checked = checked + 1
            else
                assert(not rawget({TimerClass = 1, BufferClass = 1, BufferStreamClass = 1, MaterialClass = 1}, name),
                       name .. ": " .. tostring(a))
            end
        end
        assert(checked >= 4, "only " .. checked .. " classes made")
    )"),
              "");
}
