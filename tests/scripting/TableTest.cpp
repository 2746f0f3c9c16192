/*
 * Checks the dynamic table value in memory: how it is built, assigned, copied, indexed, measured,
 * converted and compared. A table carries a kind, plain value fields and a shared handle to a map
 * of children, so many cases watch that handle (null, shared or separate) as well as the values.
 * Indexing inserts a missing child while find does not, and several cases depend on that
 * difference. The tests are independent, each building its own tables.
 */
#include "scripting/table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using orvantis::table;
using orvantis::tablekey;

namespace
{
    // Gives the keys as text in iteration order. Integer 10 and the name "10" read alike here, so
    // an expected list can tell them apart by position alone.
    std::vector<std::string> KeyTexts(table& t)
    {
        std::vector<std::string> keys;
        for (auto& [key, child] : t)
            keys.push_back(std::string(key));
        return keys;
    }

    // Fails when the action returns normally or throws a runtime_error with another message. An
    // exception of another type is not caught here and ends the calling test.
    void ExpectNotAnObject(const std::function<void()>& action)
    {
        try
        {
            action();
            FAIL() << "expected \"Table value is not an object.\"";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Table value is not an object.");
        }
    }
}

TEST(Table, DefaultIsAnEmptyObjectWithAMap)
{
    table t;
    EXPECT_TRUE(t.is_object());
    EXPECT_TRUE(t.empty());
    // The map exists before the first child does, which lets a copy taken now share children added
    // later.
    EXPECT_NE(t.children, nullptr);
    EXPECT_EQ(t.size(), 0u);
}

TEST(Table, ScalarConstructorsSetTheirKind)
{
    EXPECT_TRUE(table(nullptr).is_null());
    EXPECT_TRUE(table(true).is_boolean());
    EXPECT_TRUE(table(1.5).is_float());
    EXPECT_TRUE(table(1.5f).is_float());
    EXPECT_TRUE(table(7).is_integer());
    EXPECT_TRUE(table(std::int64_t(7)).is_integer());
    EXPECT_TRUE(table(std::string("x")).is_string());
    // A string literal is text, never the boolean a pointer would convert to.
    EXPECT_TRUE(table("x").is_string());
    EXPECT_EQ(table("x").text, "x");
}

TEST(Table, IndexingANullTableMakesObjectsAlongThePath)
{
    table t(nullptr);
    // The first index turns the null table into an object, the second does the same to the fresh
    // null child "a", and 1.5 then lands in "b".
    t["a"]["b"] = 1.5;
    ASSERT_TRUE(t.is_object());
    ASSERT_TRUE(t["a"].is_object());
    EXPECT_TRUE(t["a"]["b"].is_float());
    EXPECT_EQ(t["a"]["b"].number, 1.5);
}

TEST(Table, MissingChildIsCreatedAsNull)
{
    table t;
    EXPECT_TRUE(t["x"].is_null());
    EXPECT_TRUE(t[3].is_null());
    // The two lookups above inserted their keys. The map's own size is read because size() counts
    // integer keys from zero and would give 0 for "x" and 3.
    EXPECT_EQ(t.get_map()->size(), 2u);
}

TEST(Table, ScalarAssignmentReleasesChildrenAndTakesTheKind)
{
    table t;
    t["a"] = 1;
    // A second handle keeps the old map alive past the assignment; a use count of 1 afterwards
    // shows that the table let go of its own.
    auto map = t.children;
    t = std::int64_t(5);
    EXPECT_TRUE(t.is_integer());
    EXPECT_EQ(t.integer, 5);
    EXPECT_EQ(t.children, nullptr);
    EXPECT_EQ(map.use_count(), 1);

    t = "text";
    EXPECT_TRUE(t.is_string());
    t = nullptr;
    EXPECT_TRUE(t.is_null());
    t = false;
    EXPECT_TRUE(t.is_boolean());
    t = 2.5f;
    EXPECT_TRUE(t.is_float());
}

TEST(Table, AssigningATableFromItsOwnDescendantIsSafe)
{
    table t;
    t["a"]["name"] = "inner";
    t["a"]["list"].push_back(1);
    t = t["a"]; // the last handle on t's old map goes while the source lives in it
    EXPECT_EQ(t["name"].text, "inner");

    table s;
    s["name"] = "kept";
    // The source string belongs to a child in the map that this assignment releases, so it must be
    // taken over before the map goes.
    s = s["name"].text;
    EXPECT_TRUE(s.is_string());
    EXPECT_EQ(s.text, "kept");
}

TEST(Table, CopiesShareChildrenButDeepCopiesDoNot)
{
    table original;
    table shared = original;
    table deep = original.copy(true);
    original["added"] = 1;
    EXPECT_EQ(shared.find("added")->second.integer, 1);
    // Indexing deep would insert the very key whose absence is tested, so find is used.
    EXPECT_EQ(deep.find("added"), deep.end());
}

TEST(Table, DeepCopyCopiesEveryLevel)
{
    table original;
    original["a"]["b"]["c"] = "leaf";
    original["list"].push_back(2.5);
    table deep = original.copy(true);
    deep["a"]["b"]["c"] = "changed";
    EXPECT_EQ(original["a"]["b"]["c"].text, "leaf");
    EXPECT_EQ(deep["list"][0].number, 2.5);
    // Equal values could still come from one shared map; different handles show that the inner
    // level was copied too.
    EXPECT_NE(deep["a"].children, original["a"].children);
}

TEST(Table, ShallowCopyHasNoChildren)
{
    table original;
    original["a"] = 1;
    table flat = original.copy(false);
    EXPECT_TRUE(flat.is_object());
    // The kind survives a shallow copy but the handle is null, so empty() has to cope with an
    // object that has no map.
    EXPECT_EQ(flat.children, nullptr);
    EXPECT_TRUE(flat.empty());
}

TEST(Table, CopyOfAnObjectWithoutAMapSharesNothingLater)
{
    table bare = table().copy(false);
    table other = bare;
    // Indexing gives bare a map of its own. There was none to share when other was copied, so
    // other stays without one, unlike copies of a default table.
    bare["x"] = 1;
    EXPECT_EQ(other.children, nullptr);
}

TEST(Table, IntegerKeysComeFirstInOrderThenNamesInByteOrder)
{
    table t;
    t[2] = 0;
    t["b"] = 0;
    t[0] = 0;
    t["a"] = 0;
    t[1] = 0;
    EXPECT_EQ(KeyTexts(t), (std::vector<std::string>{"0", "1", "2", "a", "b"}));

    // Integers compare by value, so 9 precedes 10, while names compare by bytes, so "10" precedes
    // "9". In the expected list the first "10" is the integer and the second the name.
    table numbers;
    numbers[10] = 0;
    numbers[9] = 0;
    numbers[-1] = 0;
    numbers["10"] = 0;
    numbers["9"] = 0;
    numbers["\xc3\xa9"] = 0; // bytes above 0x7F sort after ASCII
    numbers["z"] = 0;
    EXPECT_EQ(KeyTexts(numbers), (std::vector<std::string>{"-1", "9", "10", "10", "9", "z", "\xc3\xa9"}));
}

TEST(Table, SizeCountsConsecutiveIntegerKeysFromZero)
{
    table t;
    t[0] = 1;
    t[1] = 1;
    t[3] = 1;
    t["n"] = 1;
    // Keys 0 and 1 form the run. The gap at 2 ends it, so 3 is not counted, yet the table still
    // passes as an array despite the gap and the name.
    EXPECT_EQ(t.size(), 2u);
    EXPECT_TRUE(t.is_array());

    table noZero;
    noZero[1] = 1;
    EXPECT_EQ(noZero.size(), 0u);
    EXPECT_FALSE(noZero.is_array());
    // A null table has size 0, whereas booleans, numbers and strings throw.
    EXPECT_EQ(table(nullptr).size(), 0u);
}

TEST(Table, ResizeErasesIntegerKeysFromNUpAndFillsGapsWithNull)
{
    table t;
    t[0] = 1;
    t[1] = 2;
    t[2] = 3;
    t[7] = 8;
    t["name"] = "kept";
    // Key 7 lies past the gap and was never part of size(), but it goes together with key 2
    // because both are at or above the new size.
    t.resize(2);
    EXPECT_EQ(KeyTexts(t), (std::vector<std::string>{"0", "1", "name"}));

    // Growing from 2 to 4 adds keys 2 and 3 as null children, and null children count towards
    // size().
    t.resize(4);
    EXPECT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].integer, 1);
    EXPECT_TRUE(t[3].is_null());
}

TEST(Table, PushBackAppendsAtSizeAndSharesChildren)
{
    table t;
    table element;
    t["list"].push_back(1); // a fresh null child becomes the array
    t["list"].push_back("two");
    t["list"].push_back(element);
    // The list took a copy of element that shares its map, so a key set now shows up inside the
    // list.
    element["seen"] = true;
    EXPECT_EQ(t["list"].size(), 3u);
    EXPECT_EQ(t["list"][1].text, "two");
    EXPECT_TRUE(t["list"][2]["seen"] == true);
}

TEST(Table, ErasingAndFindingLeaveKindsAlone)
{
    table t;
    t["a"] = 1;
    t["b"] = 2;
    // erase returns the position after the removed entry, here "b".
    auto next = t.erase(t.find("a"));
    EXPECT_EQ(next->first.name, "b");
    EXPECT_EQ(t.find("a"), t.end());
    EXPECT_EQ(t.find(0), t.end());
    // The failed finds inserted nothing, so "b" is the one entry left.
    EXPECT_EQ(t.get_map()->size(), 1u);

    table text("s");
    // Searching a string finds nothing instead of throwing, and leaves it a string.
    EXPECT_EQ(text.find("a"), text.end());
    EXPECT_TRUE(text.is_string());
}

TEST(Table, NonObjectsRefuseChildOperationsAndStayUnchanged)
{
    // The list's elements are const, so value is a copy that the operations could change.
    for (table value : {table(true), table(2.5), table(3), table("s")})
    {
        const table before = value;
        ExpectNotAnObject([&] { value["x"]; });
        ExpectNotAnObject([&] { value[0]; });
        ExpectNotAnObject([&] { (void)value.size(); });
        ExpectNotAnObject([&] { value.resize(1); });
        ExpectNotAnObject([&] { value.push_back(1); });
        // A refused call must not have turned the value into an object on its way to the error.
        EXPECT_EQ(value.kind, before.kind);
        EXPECT_TRUE(value == before);
    }
}

TEST(Table, EmptinessAndKindTests)
{
    table t;
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(table(1).empty());
    t["x"] = nullptr;
    // A null child still makes the table non-empty, but a name without key 0 does not make it an
    // array.
    EXPECT_FALSE(t.empty());
    EXPECT_FALSE(t.is_array());
    EXPECT_TRUE(table(1).is_number());
    EXPECT_TRUE(table(1.0).is_number());
    EXPECT_FALSE(table("1").is_number());
}

TEST(Table, ConversionsToTextFollowTheStreamDefault)
{
    struct Case
    {
        table value;
        std::string text;
    };
    // Floats get six significant digits: 1234.567 becomes 1234.57 and 1234567.0 becomes
    // 1.23457e+06. An object has no text of its own and reads "null".
    const std::vector<Case> cases = {
        {table("as is"), "as is"},       {table(-42), "-42"},           {table(0.1), "0.1"},
        {table(1234.567), "1234.57"},    {table(1234567.0), "1.23457e+06"}, {table(1e-7), "1e-07"},
        {table(2.0), "2"},               {table(100000.0), "100000"},   {table(true), "true"},
        {table(false), "false"},         {table(), "null"},             {table(nullptr), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.value), c.text);
}

TEST(Table, ConversionsToNumbersAndBooleanNeverFail)
{
    EXPECT_EQ(static_cast<double>(table(2.5)), 2.5);
    EXPECT_EQ(static_cast<double>(table(3)), 3.0);
    EXPECT_EQ(static_cast<float>(table(1.5)), 1.5f);
    // Text is not parsed: "3" gives 0, just as an object does.
    EXPECT_EQ(static_cast<double>(table("3")), 0.0);
    EXPECT_EQ(static_cast<double>(table()), 0.0);
    EXPECT_TRUE(static_cast<bool>(table(true)));
    // Truth needs the boolean kind; neither the integer 1 nor the text "true" counts.
    EXPECT_FALSE(static_cast<bool>(table(1)));
    EXPECT_FALSE(static_cast<bool>(table("true")));
}

TEST(Table, EqualityByKindWithNumbersComparedAsNumbers)
{
    table object;
    table sameMap = object;
    struct Case
    {
        table a, b;
        bool equal;
    };
    // Objects are equal when they hold the same map, not equal contents: two default tables
    // differ, object and sameMap match, and two objects without a map match as well. Integers and
    // floats compare across kinds, so 2.0 equals 2.
    const std::vector<Case> cases = {
        {table(2.0), table(2), true},       {table(2.0), table(2.0), true},  {table(2.5), table(2), false},
        {table(), table(), false},          {object, sameMap, true},         {table(nullptr), table(nullptr), true},
        {table("a"), table("a"), true},     {table("a"), table("b"), false}, {table(true), table(true), true},
        {table(true), table(1), false},     {table("1"), table(1), false},   {table(nullptr), table(), false},
        {table().copy(false), table().copy(false), true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << std::string(c.a) << " vs " << std::string(c.b);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    EXPECT_TRUE(table(true) == true);
    EXPECT_FALSE(table(1) == true);
    EXPECT_TRUE(object == object.copy(false) ? false : true); // a shallow copy owns no map
}

TEST(Table, KeysConvertToTheirText)
{
    EXPECT_EQ(std::string(tablekey("name")), "name");
    EXPECT_EQ(std::string(tablekey(-3)), "-3");
    // Any integer key sorts before any name, so 1 comes before "0" although its digit is larger.
    EXPECT_TRUE(tablekey(1) < tablekey("0"));
    EXPECT_TRUE(tablekey(-1) < tablekey(0));
    EXPECT_TRUE(tablekey("10") < tablekey("9"));
    EXPECT_TRUE(tablekey("ab") < tablekey("abc"));
    EXPECT_TRUE(tablekey(1) == tablekey(std::int64_t(1)));
    // The two print the same text but are different keys, so one table can hold both.
    EXPECT_FALSE(tablekey(1) == tablekey("1"));
}
