// The JSON side of the dynamic table: conversion from JSON values, the text form and round trips through it.
#include "scripting/table.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using nlohmann::json;
using orvantis::table;

namespace
{
    // Malformed text makes json::parse throw, so a mistyped case ends the test instead of passing
    // as some other value.
    table FromText(const std::string& text)
    {
        return table(json::parse(text));
    }

    // Parsing the output again lets cases compare JSON values without depending on its spacing or
    // indents, and output that is not valid JSON throws here.
    json RoundTrip(const std::string& text)
    {
        return json::parse(FromText(text).to_string());
    }
}

TEST(TableText, ObjectsAndArraysAreWrittenWithTabIndents)
{
    table t;
    t["name"] = "x";
    t["list"].push_back(1);
    t["list"].push_back(2);
    // "list" comes first because names are written in key order, not in order of creation. The
    // argument indents the value's own brackets, and its children go one tab deeper.
    EXPECT_EQ(t.to_string(""), "{\n\t\"list\":\n\t[\n\t\t1,\n\t\t2\n\t],\n\t\"name\": \"x\"\n}");
    EXPECT_EQ(t["list"].to_string("\t"), "\t[\n\t\t1,\n\t\t2\n\t]");
}

TEST(TableText, ScalarsAndNullsAreWrittenPlain)
{
    EXPECT_EQ(table(nullptr).to_string(), "null");
    EXPECT_EQ(table(nullptr).to_string("\t"), "\tnull");
    EXPECT_EQ(table(-12).to_string(), "-12");
    EXPECT_EQ(table(true).to_string(), "true");
    // An integral float is written without a fraction, so reading the text back yields an integer.
    EXPECT_EQ(table(2.0).to_string(), "2");
    EXPECT_EQ(table("a\"b").to_string(), "\"a\\\"b\"");
}

TEST(TableText, ObjectWithoutNonNullChildrenIsBracesAndLineFeed)
{
    table t;
    EXPECT_EQ(t.to_string(), "{}\n");
    // A null member is left out of an object, so one that holds nothing else is written like an
    // empty one.
    t["gone"] = nullptr;
    EXPECT_EQ(t.to_string(), "{}\n");
    EXPECT_EQ(table().copy(false).to_string(), "{}\n");
}

TEST(TableText, IntegerKeysOutsideAnArrayAreQuotedNames)
{
    table t;
    t[1] = "a";
    t[2] = "b";
    // Without key 0 the run from zero is empty, so the table is written as an object and its
    // integer keys become text.
    EXPECT_EQ(json::parse(t.to_string()), json::parse(R"({"1": "a", "2": "b"})"));
}

TEST(TableText, ArrayStopsAtTheFirstGap)
{
    table t;
    t[0] = 10;
    t[1] = 11;
    t[3] = 13;
    t["name"] = "dropped";
    // Key 0 selects the array form, which holds just the run that size() counts: 10 and 11. Key 3
    // and the name have no place in it.
    EXPECT_EQ(json::parse(t.to_string()), json::parse("[10, 11]"));
}

TEST(TableText, JsonValuesConvertToTheirKinds)
{
    table t = FromText(R"([1, 2.5, "x", true, null, {}, -3, 18446744073709551615])");
    // The null at index 4 is stored as a child, so the elements after it keep their positions.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_TRUE(t[0].is_integer());
    EXPECT_EQ(t[0].integer, 1);
    EXPECT_TRUE(t[1].is_float());
    EXPECT_EQ(t[1].number, 2.5);
    EXPECT_TRUE(t[2].is_string());
    EXPECT_TRUE(t[3].is_boolean());
    EXPECT_TRUE(t[4].is_null());
    EXPECT_TRUE(t[5].is_object());
    EXPECT_TRUE(t[5].empty());
    EXPECT_EQ(t[6].integer, -3);
    EXPECT_EQ(t[7].integer, -1); // unsigned values are kept bit for bit
    EXPECT_TRUE(t[7].is_integer());

    table object = FromText(R"({"b": {"c": [true]}, "a": 1})");
    EXPECT_TRUE(object["b"]["c"][0] == true);
    EXPECT_EQ(object.begin()->first.name, "a");
}

// Each JSON text must come back as the same JSON value after a trip through a table and its text form.
TEST(TableText, RoundTripsKeepTheValue)
{
    // Objects here have no null members, as those would be dropped. The integer 9007199254740993
    // is 2^53 + 1, which a double cannot hold, so it survives only if integers never pass through
    // one.
    const std::vector<std::string> cases = {
        R"({"name": "x", "list": [1, 2]})",
        R"([1, 2.5, "x", true, null, {}])",
        R"([[1, [2, [3]]], {"deep": {"er": [{}]}}])",
        R"({"empty": {}, "inner": [{}, {}]})",
        R"([0.1, 0.3333333333333333, 1e300, 5e-324, -2.5e-8, 1234567.125, 123456789.75])",
        R"([9007199254740993, -9223372036854775808, 9223372036854775807])",
        R"({"quote\"back\\slash": "line\nfeed\ttab\rreturn\u0001\u001f"})",
        R"({"utf8": "\u00e9\u20ac\ud83d\ude00", "": "empty name"})",
        R"({"big": 1.5e+200, "small": -1e-200, "neg": -0.5})",
    };
    for (const auto& text : cases)
        EXPECT_EQ(RoundTrip(text), json::parse(text)) << text;
}

TEST(TableText, KnownChangesOfARoundTrip)
{
    struct Case
    {
        std::string in, out;
    };
    // Integral floats come back as integers, null members and members after an array's run are dropped,
    // integer keys of objects become names.
    const std::vector<Case> cases = {
        {"[3.0, -0.0]", "[3, 0]"},
        {R"({"a": null, "b": 1})", R"({"b": 1})"},
        {"[]", "{}"},
    };
    // The last case follows from arrays having no kind of their own: with no key 0, an empty array
    // is the same table as an empty object.
    for (const auto& c : cases)
        EXPECT_EQ(RoundTrip(c.in), json::parse(c.out)) << c.in;
}

TEST(TableText, FloatsKeepFullPrecision)
{
    // The comparison is exact. nextafter(1.0, 2.0) differs from 1 in its last bit, so text with 16
    // significant digits would read back as 1; the six digits of the plain string conversion would
    // lose most of these values.
    for (double value : {0.1, 1.0 / 3.0, 1234.5678901234567, 1e-7, 6.02214076e23, std::nextafter(1.0, 2.0)})
    {
        table t;
        t["v"] = value;
        EXPECT_EQ(t.to_json()["v"].get<double>(), value);
    }
}

TEST(TableText, NonFiniteNumbersAreWrittenAsNull)
{
    table t;
    t["inf"] = std::numeric_limits<double>::infinity();
    t["ninf"] = -std::numeric_limits<double>::infinity();
    // JSON has no form for infinities and NaN. These children are floats, not nulls, so their
    // members stay with the value null instead of being left out.
    t["nan"] = std::numeric_limits<double>::quiet_NaN();
    t["list"].push_back(std::numeric_limits<double>::quiet_NaN());
    t["list"].push_back(1);
    EXPECT_EQ(t.to_json(), json::parse(R"({"inf": null, "ninf": null, "nan": null, "list": [null, 1]})"));
}

TEST(TableText, ChildlessObjectsKeepTheirPlaceInArrays)
{
    table t = FromText(R"([1, {}, 2, {}])");
    // Skipping a childless object would move 2 from index 2 to index 1.
    EXPECT_EQ(t.to_json(), json::parse(R"([1, {}, 2, {}])"));

    table list;
    list.push_back(table());
    list.push_back(table().copy(false)); // an object without a map counts as childless too
    EXPECT_EQ(list.to_json(), json::parse("[{}, {}]"));
}

TEST(TableText, StringsAreEscapedAsJsonRequires)
{
    table t;
    // The count 31 takes the literal up to and including "nul". The zero byte is added as a
    // one-character string because a C string would end at it.
    t["s"] = std::string("back\\slash \"quote\" cr\r tab\t nul", 31) + std::string(1, '\0') + "\x7f";
    const std::string text = t.to_string();
    EXPECT_NE(text.find(R"(back\\slash \"quote\" cr\u000d tab\t nul\u0000)"), std::string::npos) << text;
    EXPECT_EQ(t.to_json()["s"].get<std::string>(), t["s"].text);
}

TEST(TableText, InvalidUtf8BecomesReplacementCharacters)
{
    struct Case
    {
        std::string in, out;
    };
    const std::string fffd = "\xef\xbf\xbd";
    // Each byte that is not part of a valid sequence becomes one U+FFFD: the cut sequence has two
    // such bytes and gives two, the encoded surrogate gives three, and the value above U+10FFFF
    // gives four. Valid sequences pass unchanged.
    const std::vector<Case> cases = {
        {"ok \xc3\xa9", "ok \xc3\xa9"},
        {"lone \xff byte", "lone " + fffd + " byte"},
        {"cut \xe2\x82", "cut " + fffd + fffd},
        {"overlong \xc0\xaf", "overlong " + fffd + fffd},
        {"surrogate \xed\xa0\x80", "surrogate " + fffd + fffd + fffd},
        {"too big \xf4\x90\x80\x80", "too big " + fffd + fffd + fffd + fffd},
        {"emoji \xf0\x9f\x98\x80", "emoji \xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases)
    {
        table t;
        t["s"] = c.in;
        EXPECT_EQ(t.to_json()["s"].get<std::string>(), c.out) << c.in;
    }
}

TEST(TableText, NameKeysAreEscapedToo)
{
    table t;
    // A raw quote in a key would end the name early, and JSON does not allow a raw line feed
    // inside a string.
    t["a\"b\n"] = 1;
    EXPECT_EQ(t.to_json(), json::parse(R"({"a\"b\n": 1})"));
}
