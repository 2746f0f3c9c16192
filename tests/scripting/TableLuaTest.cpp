// The dynamic table seen from Lua: a script works on the engine's own table through the "orvantis_table" userdata.
#include "ScriptingFixture.h"
#include "scripting/TableLua.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"
#include "tests/support/LuaHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using orvantis::table;

namespace
{
    // Runs scripts against a bare Lua state with the table usertypes bound, and checks the results
    // on the C++ side through engine.
    class TableLua : public ::testing::Test, protected Vornek::Testing::LuaHarness
    {
    protected:
        table engine; // what the engine keeps; scripts see it as the global t

        void SetUp() override
        {
            OpenLua();
            orvantis::bind_orvantis(&*lua);
            // The userdata shares engine's children instead of copying them, which is why script
            // writes appear in engine.
            lua->set("t", engine);
        }

        // Runs a chunk that returns one value, as text.
        std::string Run(const std::string& code) { return Result<std::string>(code); }

        // Runs pairs over a Lua expression and returns each step as key=value text, in visiting
        // order. Each call sets the global seen again, bound to that call's own vector.
        std::vector<std::string> PairsOf(const std::string& expression)
        {
            std::vector<std::string> seen;
            lua->set_function("seen", [&seen](std::string text) { seen.push_back(std::move(text)); });
            lua->script("for k, v in pairs(" + expression + ") do seen(tostring(k) .. '=' .. tostring(v)) end");
            return seen;
        }
    };

    bool Contains(const std::string& text, const std::string& part)
    {
        return text.find(part) != std::string::npos;
    }
}

TEST_F(TableLua, WritesReachTheEnginesTable)
{
    lua->script("t.name = 'x'; t.flag = true; t.n = 2.5; t.a = {}; t.a.b = 1");
    EXPECT_EQ(engine["name"].text, "x");
    EXPECT_TRUE(engine["flag"] == true);
    EXPECT_EQ(engine["n"].number, 2.5);
    // Lua's 1 is an integer, yet it arrives as the float 1.0.
    EXPECT_TRUE(engine["a"]["b"].is_float());
    EXPECT_EQ(engine["a"]["b"].number, 1.0);
}

TEST_F(TableLua, ReadsGiveLuaValuesAndNeverCreateChildren)
{
    engine["f"] = 1.5;
    engine["i"] = 7;
    engine["s"] = "text";
    engine["b"] = false;
    engine["o"]["inner"] = "deep";
    engine["null"] = nullptr;
    // math.type tells 1.5 from 7 by subtype, so integers set in C++ stay integers when read.
    EXPECT_EQ(Run("return math.type(t.f) .. ' ' .. math.type(t.i) .. ' ' .. t.s .. ' ' .. tostring(t.b)"),
              "float integer text false");
    EXPECT_EQ(Run("return t.o.inner"), "deep");
    EXPECT_EQ(Run("return tostring(t.null) .. tostring(t.missing) .. tostring(t[1])"), "nilnilnil");
    // Uses find because operator[] would create the very key whose absence is being checked.
    EXPECT_EQ(engine.find("missing"), engine.end());
}

TEST_F(TableLua, LuaIndexNIsKeyNMinusOne)
{
    lua->script("t[1] = 'first'; t[2] = 'second'");
    EXPECT_EQ(engine[0].text, "first");
    EXPECT_EQ(engine[1].text, "second");
    EXPECT_EQ(Run("return t[1] .. t[2] .. tostring(t[3])"), "firstsecondnil");
}

TEST_F(TableLua, IndexZeroWritesKeyMinusOneAndReadsNil)
{
    // Index 0 maps to key 0 - 1 = -1. The write is kept and pairs shows it, but reading index 0
    // gives nil.
    lua->script("t[0] = 5");
    ASSERT_NE(engine.find(-1), engine.end());
    EXPECT_EQ(Run("return tostring(t[0])"), "nil");
    EXPECT_EQ(PairsOf("t"), (std::vector<std::string>{"-1=5"}));
}

TEST_F(TableLua, NonIntegralIndicesRoundHalfAwayFromZero)
{
    // Rounding comes before the shift by one: 1.5 gives 2 and key 1, -0.5 gives -1 and key -2, 1.2
    // gives 1 and key 0. Reading 2.4 gives 2, so key 1 again.
    lua->script("t[1.5] = 'a'; t[-0.5] = 'b'; t[1.2] = 'c'");
    EXPECT_EQ(engine[1].text, "a");
    EXPECT_EQ(engine[-2].text, "b");
    EXPECT_EQ(engine[0].text, "c");
    EXPECT_EQ(Run("return t[2.4]"), "a");
}

TEST_F(TableLua, AssigningNilKeepsTheKeyWithANullChild)
{
    // Unlike in a Lua table, nil does not remove the key: pairs still visits it, while the saved
    // text leaves it out.
    lua->script("t.x = 1; t.x = nil");
    ASSERT_NE(engine.find("x"), engine.end());
    EXPECT_TRUE(engine["x"].is_null());
    EXPECT_EQ(PairsOf("t"), (std::vector<std::string>{"x=null"}));
    EXPECT_EQ(engine.to_string(), "{}\n");
}

TEST_F(TableLua, NumbersAreStoredAsFloats)
{
    lua->script("t.x = 3");
    EXPECT_TRUE(engine["x"].is_float());
    // The float 3 is saved without a fraction, so reading the text back yields an integer.
    const table reread(nlohmann::json::parse(engine.to_string()));
    EXPECT_TRUE(table(reread)["x"].is_integer());
}

TEST_F(TableLua, IntegersBeyondDoublePrecisionStayExact)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Such integers are stored as
    // integers, while small ones become floats.
    lua->script("t.id = 9007199254740993; t.list = {-9007199254740995}");
    EXPECT_TRUE(engine["id"].is_integer());
    EXPECT_EQ(engine["id"].integer, 9007199254740993);
    EXPECT_EQ(engine["list"][0].integer, -9007199254740995);
    EXPECT_EQ(Run("return tostring(t.id == 9007199254740993)"), "true");
}

TEST_F(TableLua, TostringOfObjectsIsNullAndOfKeysTheStoredKey)
{
    lua->script("t.list = {10, 20}");
    EXPECT_EQ(Run("return tostring(t)"), "null");
    // Keys from pairs are the stored ones, so the first element shows 0 although scripts index it
    // with 1.
    EXPECT_EQ(Run("for k in pairs(t.list) do return tostring(k) end"), "0");
}

TEST_F(TableLua, AssigningATableUserdataSharesItsChildren)
{
    // t.a and t.b end up with the same children, so the write through one is seen through the
    // other. Equality follows that identity, which makes t.a == t false.
    lua->script("t.b = {}; t.a = t.b; t.a.z = 1");
    EXPECT_EQ(engine["b"]["z"].number, 1.0);
    EXPECT_EQ(engine["a"].children, engine["b"].children);
    EXPECT_EQ(Run("return tostring(t.a == t.b) .. tostring(t.a == t)"), "truefalse");
}

TEST_F(TableLua, IllegalValuesAreRefusedAndChangeNothing)
{
    engine["f"] = "kept";
    // The value is checked before anything is stored, so the old text survives each refusal. A
    // foreign userdata such as a file handle gets its own message.
    EXPECT_TRUE(Contains(ErrorOf("t.f = print"), "assigning illegal type to C++ table"));
    EXPECT_TRUE(Contains(ErrorOf("t.f = coroutine.create(print)"), "assigning illegal type to C++ table"));
    EXPECT_TRUE(Contains(ErrorOf("t.f = io.stdout"), "userdata must be a C++ table"));
    EXPECT_EQ(engine["f"].text, "kept");
}

TEST_F(TableLua, IndexOfAnotherTypeMatchesNoOverload)
{
    const std::string noMatch = "sol: no matching function call takes this number of arguments and the specified types";
    EXPECT_TRUE(Contains(ErrorOf("return t[true]"), noMatch));
    EXPECT_TRUE(Contains(ErrorOf("t[{}] = 1"), noMatch));
}

TEST_F(TableLua, LengthCountsConsecutiveKeysFromZero)
{
    engine[0] = 1;
    engine[1] = 1;
    engine[2] = 1;
    engine[4] = 1;
    engine["n"] = 1;
    // Keys 0, 1 and 2 count; the gap at 3 ends the run, so key 4 and the name n do not.
    EXPECT_EQ(Run("return tostring(#t)"), "3");
    // The v from pairs is a table userdata holding a scalar, and taking its length is an error
    // instead of 0.
    EXPECT_TRUE(Contains(ErrorOf("for k, v in pairs(t) do local n = #v end"), "Table value is not an object."));
}

TEST_F(TableLua, LuaSequenceBecomesAnArray)
{
    lua->script("t.list = {10, 20, 30}");
    EXPECT_TRUE(engine["list"].is_array());
    EXPECT_EQ(engine["list"].size(), 3u);
    // The sequence is stored under keys 0 to 2, and 10 reads back as 10.0 because it was stored as
    // a float.
    EXPECT_EQ(Run("return tostring(#t.list) .. ' ' .. tostring(t.list[1])"), "3 10.0");
}

TEST_F(TableLua, LuaTableKeepsOnlyConvertiblePairs)
{
    // The boolean key and the function value are dropped without an error. 2 and 2.2 both round to
    // 2 and meet at key 1, so three keys remain.
    lua->script("t.o = {x = 1, [true] = 2, f = print, n = {deep = 'yes'}, [2] = false, [2.2] = 'later'}");
    table& o = engine["o"];
    std::vector<std::string> keys;
    for (auto& [key, child] : o)
        keys.push_back(std::string(key));
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "n", "x"}));
    EXPECT_EQ(o["n"]["deep"].text, "yes");
}

TEST_F(TableLua, PairsVisitsIntegerKeysThenNamesWithTableValues)
{
    engine["b"] = "B";
    engine[2] = 2;
    engine["a"] = true;
    engine[0] = 0.5;
    // Integer keys come first in ascending order, then names alphabetically, whatever the order of
    // insertion.
    EXPECT_EQ(PairsOf("t"), (std::vector<std::string>{"0=0.5", "2=2", "a=true", "b=B"}));
    // Unlike t.x, which gives a plain Lua value, pairs hands out table userdata, so the metatables
    // match.
    EXPECT_EQ(Run("for k, v in pairs(t) do return getmetatable(v) == getmetatable(t) and 'table' or 'other' end"),
              "table");
}

TEST_F(TableLua, PairsSurvivesAssignmentsInsideTheLoop)
{
    lua->script("t.a = 1; t.c = 3");
    EXPECT_EQ(PairsOf("t") .size(), 2u);
    // Adds keys and nulls one while iterating, so the iteration must cope with a changing map. The
    // four entries are a, b, c and d, since a stays with a null child.
    lua->script("for k, v in pairs(t) do t.b = 2; t.d = 4; t.a = nil end");
    EXPECT_EQ(engine.get_map()->size(), 4u);
}

TEST_F(TableLua, ScalarValuesFromPairsCompareAndAcceptWritesOfTheirOwn)
{
    engine["x"] = 5;
    // Writing v.y gives this handle children of its own and leaves engine alone. The text is 5
    // from v followed by 1.0 from v.y.
    EXPECT_EQ(Run("for k, v in pairs(t) do v.y = 1; return tostring(v) .. tostring(v.y) end"), "51.0");
    EXPECT_EQ(engine.get_map()->size(), 1u);
    // Two separate handles on a scalar compare equal by value, as there are no shared children to
    // compare.
    EXPECT_EQ(Run("local a, b for k, v in pairs(t) do a = v end for k, v in pairs(t) do b = v end "
                  "return tostring(a == b)"),
              "true");
}

TEST_F(TableLua, KeysConcatenateWithText)
{
    engine["name"] = 1;
    engine[0] = 1;
    std::vector<std::string> seen;
    lua->set_function("seen", [&seen](std::string text) { seen.push_back(std::move(text)); });
    // Puts the key on either side of the operator, since the concatenation must work with the key
    // as left or right operand.
    lua->script("for k in pairs(t) do seen(k .. ':' ) seen('<' .. k) end");
    EXPECT_EQ(seen, (std::vector<std::string>{"0:", "<0", "name:", "<name"}));
}

TEST_F(TableLua, TypeMetaFunctionsNameTheValueKind)
{
    engine["o"]["x"] = 1;
    engine["n"] = 1.5;
    engine["i"] = 2;
    engine["s"] = "s";
    engine["b"] = true;
    engine["z"] = nullptr;
    // Integers and floats both report number, and a null child reports nil although pairs still
    // visits it.
    EXPECT_EQ(Run("local out = {} for k, v in pairs(t) do out[#out + 1] = tostring(k) .. ':' .. "
                  "getmetatable(v).__type(v) .. ':' .. getmetatable(k).__type(k) end return table.concat(out, ' ')"),
              "b:boolean:string i:number:string n:number:string o:table:string s:string:string z:nil:string");
}

TEST_F(TableLua, ConvertingALuaTableFromCppLeavesTheStackAlone)
{
    // Held as a sol reference, so the source itself does not change the stack height measured
    // next.
    const sol::table source = lua->script("return {1, 2, x = {y = true}}").get<sol::table>();
    const int top = lua_gettop(lua->lua_state());
    const table converted(source);
    EXPECT_EQ(lua_gettop(lua->lua_state()), top);
    // Keys 0 and 1 make the table an array, and its JSON leaves out the named key x. The next
    // check shows that x was converted all the same.
    EXPECT_EQ(converted.to_json(), nlohmann::json::parse(R"([1, 2])"));
    EXPECT_TRUE(table(converted)["x"]["y"] == true);
}

TEST_F(TableLua, CollectedUserdataReleaseTheirShareOfTheChildren)
{
    const auto map = engine.children;
    // The locals refer to the same userdata and add no share of the children, so clearing t is
    // enough to let it be collected.
    lua->script("for i = 1, 10 do local copy = t end t = nil");
    lua->collect_garbage();
    lua->collect_garbage();
    EXPECT_EQ(map.use_count(), 2); // `engine` and `map`
}

TEST_F(TableLua, WideIndexIsRefusedNotTruncated)
{
    lua->script("t[1] = 'one'");
    // Index 2^32 + 1 means key 2^32, which cut to 32 bits would be 0 and overwrite 'one'. NaN has
    // no integer value, and the last case shows that keys inside a converted Lua table are checked
    // too.
    for (const char* code : {"t[2^32 + 1] = 'wide'", "t[math.mininteger] = 'wide'", "t[0/0] = 'nan'",
                             "t.list = {[2^40] = 1}"})
        EXPECT_TRUE(Contains(ErrorOf(code), "Table index out of range.")) << code;
    // Reading with such an index gives nil instead of an error, since no such key can exist.
    EXPECT_EQ(Run("return tostring(t[2^32 + 1]) .. tostring(t[math.maxinteger])"), "nilnil");
    EXPECT_EQ(engine.get_map()->size(), 1u);
    EXPECT_EQ(engine[0].text, "one");
}

TEST_F(TableLua, TableThatWouldContainItselfIsRefused)
{
    lua->script("t.a = {}");
    // The first three close a loop with table userdata, directly, through a child and through a
    // local alias. The last two are Lua tables that already contain themselves before conversion.
    for (const char* code : {"t.b = t", "t.a.back = t", "local x = t.a; x.loop = x",
                             "local l = {}; l.me = l; t.l = l", "local l = {{}}; l[1].up = l; t.l = l"})
        EXPECT_TRUE(Contains(ErrorOf(code), "Table contains itself.")) << code;
    // The refused assignments leave no b or l behind, not even as null children.
    EXPECT_EQ(engine.get_map()->size(), 1u);
    EXPECT_TRUE(engine["a"].empty());
    EXPECT_NO_THROW((void)engine.to_string());
}

TEST_F(TableLua, LuaTableMetTwiceIsConvertedOnceAndShared)
{
    // Both fields name one Lua table, so they must share one converted table; separate copies
    // would leave b.v at 1.
    lua->script("local s = {v = 1}; t.p = {a = s, b = s}; t.p.a.v = 2");
    EXPECT_EQ(engine["p"]["b"]["v"].number, 2.0);
}

TEST_F(TableLua, RunawayLuaNestingIsRefusedNotAStackOverflow)
{
    EXPECT_TRUE(Contains(ErrorOf("local root = {} local l = root for i = 1, 5000 do l.x = {} l = l.x end t.deep = root"),
                         "Table nesting is too deep."));
    // The conversion fails before the key is created.
    EXPECT_EQ(engine.find("deep"), engine.end());
}

namespace
{
    // Takes its Lua state from the scripting fixture instead of binding the usertypes itself, so
    // it shows that the state comes with them already in place.
    class TableLuaEngine : public ScriptingTest::Fixture
    {
    };
}

TEST_F(TableLuaEngine, EngineStatePublishesTheTableUsertypes)
{
    table engine;
    engine["name"] = "engine";
    engine["list"].push_back(1.5);
    lua->set("t", engine);
    // Both class tables exist as globals, but neither offers new, so scripts make tables by
    // assigning Lua ones.
    EXPECT_EQ(lua->script("return type(orvantis_tablekey) .. ' ' .. type(orvantis_table) .. ' ' .. t.name .. ' ' .. "
                          "tostring(#t.list) .. ' ' .. tostring(orvantis_table.new) .. tostring(orvantis_tablekey.new)")
                  .get<std::string>(),
              "table table engine 1 nilnil");
    lua->script("for k, v in pairs(t.list) do Print(k) Print(v) end");
    EXPECT_TRUE(Printed("0"));
    EXPECT_TRUE(Printed("1.5"));
    // A table that goes to Lua and back still shares its children with the original.
    EXPECT_EQ(lua->script("return t").get<table>().children, engine.children);
}
