// Faults of the dynamic table that are mended: each test names the rule it keeps.
#include "scripting/table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

using orvantis::table;
using orvantis::tablekey;

namespace
{
    // Returns the message of a runtime_error, or a fixed text when nothing was thrown. Other
    // exception types pass through and fail the test.
    std::string ErrorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "no error";
    }
}

TEST(TableFault, WideIndexIsRefusedNotTruncatedOntoAnotherKey)
{
    table t;
    t[0] = "zero";
    // Cut to 32 bits, 2^32 becomes 0 and would overwrite the entry made above; wide + 5 would
    // become key 5.
    const std::int64_t wide = std::int64_t(1) << 32;
    EXPECT_EQ(ErrorOf([&] { t[wide] = "wide"; }), "Table index out of range.");
    EXPECT_EQ(ErrorOf([&] { t[-wide] = "wide"; }), "Table index out of range.");
    EXPECT_EQ(ErrorOf([&] { tablekey key(wide + 5); }), "Table index out of range.");
    EXPECT_EQ(t[0].text, "zero");
    EXPECT_EQ(t.get_map()->size(), 1u);
}

TEST(TableFault, IndexAtTheEdgesOfTheKeyRangeIsKept)
{
    table t;
    t[std::int64_t(std::numeric_limits<std::int32_t>::max())] = 1;
    t[std::int64_t(std::numeric_limits<std::int32_t>::min())] = 2;
    // The map is ordered, so its first and last entries show that neither limit was changed or
    // merged.
    EXPECT_EQ(t.get_map()->begin()->first.index, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(t.get_map()->rbegin()->first.index, std::numeric_limits<std::int32_t>::max());
}

TEST(TableFault, TableThatContainsItselfIsRefusedBySaveAndDeepCopy)
{
    table t;
    t["name"] = "loop";
    // Assigning a table shares its children instead of copying them, so the map now holds itself.
    t["a"] = t;
    EXPECT_EQ(ErrorOf([&] { (void)t.to_string(); }), "Table contains itself.");
    EXPECT_EQ(ErrorOf([&] { (void)t.to_json(); }), "Table contains itself.");
    EXPECT_EQ(ErrorOf([&] { (void)t.copy(true); }), "Table contains itself.");

    table arrayLoop;
    arrayLoop.push_back(1);
    // The loop runs through a child this time, so comparing a table with its direct parent would
    // miss it.
    arrayLoop[1]["back"] = arrayLoop;
    EXPECT_EQ(ErrorOf([&] { (void)arrayLoop.to_string(); }), "Table contains itself.");
    t["a"] = nullptr; // break the loops so the maps are freed
    arrayLoop[1] = nullptr;
}

TEST(TableFault, SameChildReachedTwiceIsNotALoop)
{
    table shared;
    shared["v"] = 1;
    table t;
    t["x"] = shared;
    t["y"] = shared;
    // A child may appear under two keys as long as it is not its own ancestor, so the loop check
    // must follow the current path, not everything seen.
    EXPECT_EQ(t.to_json(), nlohmann::json::parse(R"({"x": {"v": 1}, "y": {"v": 1}})"));
    table deep = t.copy(true);
    // A deep copy gives each place its own children, so the sharing ends there.
    EXPECT_NE(deep["x"].children, deep["y"].children);
}

TEST(TableFault, RunawayNestingIsRefusedNotAStackOverflow)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += '[';
    for (int i = 0; i < 100000; ++i)
        text += ']';
    const auto deep = nlohmann::json::parse(text);
    EXPECT_EQ(ErrorOf([&] { table t(deep); }), "Table nesting is too deep.");

    // Indexing builds the chain without a depth check, so saving and copying must each enforce the
    // limit themselves.
    table chain;
    table* level = &chain;
    for (std::size_t i = 0; i < table::max_depth + 1; ++i)
        level = &(*level)["a"];
    *level = 1;
    EXPECT_EQ(ErrorOf([&] { (void)chain.to_string(); }), "Table nesting is too deep.");
    EXPECT_EQ(ErrorOf([&] { (void)chain.copy(true); }), "Table nesting is too deep.");
}

// fits() answers what the conversion would do, at the limit and one level past it, for arrays and objects alike.
TEST(TableFault, FitsAgreesWithTheConversionAtTheLimit)
{
    // Wraps the number 1 in the given number of containers: two array levels give [[1]].
    const auto nested = [](std::size_t levels, bool objects) {
        nlohmann::json value = 1;
        for (std::size_t i = 0; i < levels; ++i)
            value = objects ? nlohmann::json{{"a", std::move(value)}} : nlohmann::json::array({std::move(value)});
        return value;
    };
    for (const bool objects : {false, true})
        for (const std::size_t levels : {std::size_t(1), table::max_depth, table::max_depth + 1})
        {
            const nlohmann::json value = nested(levels, objects);
            // Tries the real conversion, so fits() is compared with actual behaviour and then both
            // with max_depth.
            const bool converts = ErrorOf([&] { table t(value); }) == "no error";
            EXPECT_EQ(table::fits(value), converts) << levels << (objects ? " objects" : " arrays");
            EXPECT_EQ(converts, levels <= table::max_depth) << levels << (objects ? " objects" : " arrays");
        }
    // A bare scalar has no nesting and fits.
    EXPECT_TRUE(table::fits(nlohmann::json("text")));
}
