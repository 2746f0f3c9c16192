/*
 * Tests the guard that measures bracket depth before JSON text is parsed, and the conversions from
 * JSON numbers to integers. JsonNesting scans the raw text, ReadJsonText turns its count into a
 * fault or goes on to parse, and the file loaders report that fault as a printed line and a null
 * result. The number tests parse short texts first, so each conversion sees the signed, unsigned
 * or float form the parser chose. Most of their cases sit at the edges of a range, where a
 * careless cast would wrap or overflow.
 */
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "tests/core/FileTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Vornek;
using Core::JsonFault;

namespace
{
    // Nested(2, "x") gives "[[x]]", so the depth of the result is the depth asked for plus that of
    // the inner text.
    std::string Nested(std::size_t depth, const std::string& inner = "")
    {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    }

    class JsonTextFileTest : public Testing::FileSystemTest
    {
    };
}

// The result is the greatest depth reached, not the number of brackets: {"a": [1, {"b": []}]}
// opens four before closing one and gives 4, while [][][] gives 1.
TEST(JsonText, NestingCountsBracketsOutsideStrings)
{
    const struct
    {
        std::string text;
        std::size_t nesting;
    } cases[] = {
        {"", 0},
        {"1", 0},
        {"[]", 1},
        {"{\"a\": [1, {\"b\": []}]}", 4},
        {"[\"[[[{{{\"]", 1},                 // brackets inside a string
        {"[\"\\\"[[[\"]", 1},                // an escaped quote does not end the string
        {"[\"\\\\\", [[]]]", 3},             // an escaped backslash does
        {"]]]][]", 1},                       // stray closers do not go below the top
        {"[][][]", 1},
        {Nested(5000), 1001},                // counting ends once past the limit asked for
    };
    // With a limit of 1000, 5000 brackets give 1001: enough to tell that the text is too deep,
    // without an exact depth. The messages show 40 characters, as some texts are very long.
    for (const auto& c : cases)
        EXPECT_EQ(Core::JsonNesting(c.text, 1000), c.nesting) << c.text.substr(0, 40);
}

// Depth is judged before syntax, so a million unclosed brackets are TooDeep although they are also
// malformed. An enclosing object counts as a level: with 1000 arrays inside it makes 1001.
TEST(JsonText, ReadsUpToTheTablesNestingLimitAndRefusesDeeperTextBeforeParsing)
{
    const struct
    {
        std::string text;
        JsonFault fault;
    } cases[] = {
        {"{\"a\": [1, 2.5, \"x\"]}", JsonFault::None},
        {Nested(Core::JsonNestingLimit), JsonFault::None},
        {"[\"" + Nested(5000) + "\"]", JsonFault::None}, // only text
        {Nested(Core::JsonNestingLimit + 1), JsonFault::TooDeep},
        {"{\"shaderfamily\": " + Nested(1000) + "}", JsonFault::TooDeep},
        {Nested(1000000), JsonFault::TooDeep},
        {std::string(1000000, '['), JsonFault::TooDeep}, // unbalanced as well
        {"{\"a\": 1} trailing", JsonFault::Syntax},
        {"{\"a\": 1 /* note */}", JsonFault::Syntax},
        {"[\"\xFF\"]", JsonFault::Syntax},
        {"", JsonFault::Syntax},
    };
    for (const auto& c : cases)
    {
        const Core::JsonReading reading = Core::ReadJsonText(c.text);
        EXPECT_EQ(reading.fault, c.fault) << c.text.substr(0, 40);
        // The three fields agree: a fault comes with a discarded value and an error text, success
        // with neither. A discarded value is not a JSON null, which is a valid result.
        EXPECT_EQ(reading.value.is_discarded(), c.fault != JsonFault::None) << c.text.substr(0, 40);
        EXPECT_EQ(reading.error.empty(), c.fault == JsonFault::None) << c.text.substr(0, 40);
    }
    EXPECT_EQ(Core::ReadJsonText(Nested(1001)).error, "nested deeper than 1000 levels");
}

TEST_F(JsonTextFileTest, AFileNestedTooDeeplyFailsToLoadWithALineWhileTheLimitItselfBecomesATable)
{
    // The object adds one level to each file: 1 + 1000 is one too many, 1 + 999 is exactly the
    // limit.
    temp.Write("deep.json", "{\"a\": " + Nested(1000) + "}");
    temp.Write("limit.json", "{\"a\": " + Nested(999) + "}");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadJson(u"deep.json").is_null());
    EXPECT_TRUE(LoadTable(u"deep.json").is_null());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error: JSON text of \"deep.json\" is nested deeper than 1000 levels.\n"),
              std::string::npos)
        << printed;

    const orvantis::table limit = LoadTable(u"limit.json");
    ASSERT_TRUE(limit.is_object());
    // Counting up to 2000 lets a table nested deeper than the limit show its excess.
    EXPECT_EQ(Core::JsonNesting(limit.to_string(""), 2000), Core::JsonNestingLimit);
}

namespace
{
    // A JSON text, the range asked for and the integer expected.
    struct IntegerCase
    {
        const char* text;
        // Both ends belong to the range: INT64_MAX and INT64_MIN are themselves accepted below.
        std::int64_t lowest, highest;
        std::optional<std::int64_t> expected;
    };
}

// Fractions are cut toward zero before the range is checked, so -0.5 fits a range starting at 0.
// The float 9.2233720368547758e18 is exactly 2^63, one above INT64_MAX; comparing it with
// INT64_MAX converted to double would let it through, as that rounds to 2^63 too. The integer
// 9223372036854775808 is parsed as unsigned and would wrap to INT64_MIN if cast unchecked.
// Booleans, strings, null and arrays are not converted.
TEST(JsonInteger, NumbersBecomeIntegersOnlyWhenTheyFit)
{
    const std::vector<IntegerCase> cases = {
        {"7", INT64_MIN, INT64_MAX, 7},
        {"-7", INT64_MIN, INT64_MAX, -7},
        {"2.75", INT64_MIN, INT64_MAX, 2},
        {"-2.75", INT64_MIN, INT64_MAX, -2},
        {"1e52", INT64_MIN, INT64_MAX, std::nullopt},
        {"-1e300", INT64_MIN, INT64_MAX, std::nullopt},
        {"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX},
        {"9223372036854775808", INT64_MIN, INT64_MAX, std::nullopt},
        {"18446744073709551615", 0, INT64_MAX, std::nullopt},
        {"9.2233720368547758e18", INT64_MIN, INT64_MAX, std::nullopt},
        {"-9.2233720368547758e18", INT64_MIN, INT64_MAX, INT64_MIN},
        {"2147483648", INT32_MIN, INT32_MAX, std::nullopt},
        {"-1", 0, INT64_MAX, std::nullopt},
        {"-0.5", 0, INT64_MAX, 0},
        {"true", INT64_MIN, INT64_MAX, std::nullopt},
        {"\"5\"", INT64_MIN, INT64_MAX, std::nullopt},
        {"null", INT64_MIN, INT64_MAX, std::nullopt},
        {"[5]", INT64_MIN, INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Core::JsonInteger(nlohmann::json::parse(c.text), c.lowest, c.highest), c.expected) << c.text;
}

// Integers written in the float form are the integers they are; any other fraction is no integer.
TEST(JsonWholeNumber, NumbersWithoutAFractionAreIntegers)
{
    // Where JsonInteger cuts 2.5 to 2, this refuses it. The value counts, not the spelling: 0.3e1
    // is 3, and -0.0 is 0 and so not negative.
    const std::vector<IntegerCase> cases = {
        {"7", INT64_MIN, INT64_MAX, 7},
        {"7.0", INT64_MIN, INT64_MAX, 7},
        {"3.0e0", INT64_MIN, INT64_MAX, 3},
        {"0.3e1", INT64_MIN, INT64_MAX, 3},
        {"-0.0", INT64_MIN, INT64_MAX, 0},
        {"-12.0", INT64_MIN, INT64_MAX, -12},
        {"1e18", INT64_MIN, INT64_MAX, 1000000000000000000},
        {"2.5", INT64_MIN, INT64_MAX, std::nullopt},
        {"-0.5", INT64_MIN, INT64_MAX, std::nullopt},
        {"2.9999999", INT64_MIN, INT64_MAX, std::nullopt},
        {"1e-9", INT64_MIN, INT64_MAX, std::nullopt},
        {"1e19", INT64_MIN, INT64_MAX, std::nullopt},
        {"-9.2233720368547758e18", INT64_MIN, INT64_MAX, INT64_MIN},
        {"2147483648.0", INT32_MIN, INT32_MAX, std::nullopt},
        {"-1.0", 0, INT64_MAX, std::nullopt},
        {"9223372036854775807", INT64_MIN, INT64_MAX, INT64_MAX},
        {"18446744073709551615", 0, INT64_MAX, std::nullopt},
        {"false", INT64_MIN, INT64_MAX, std::nullopt},
        {"\"5\"", INT64_MIN, INT64_MAX, std::nullopt},
        {"null", INT64_MIN, INT64_MAX, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Core::JsonWholeNumber(nlohmann::json::parse(c.text), c.lowest, c.highest), c.expected) << c.text;
    // Counts: 0 or more, any unsigned number the file holds.
    EXPECT_EQ(Core::JsonCount(nlohmann::json::parse("18446744073709551615")), UINT64_MAX);
    // JsonCount follows the same whole-number rule but reaches up to UINT64_MAX, which
    // JsonWholeNumber refuses because its result is signed.
    EXPECT_EQ(Core::JsonCount(nlohmann::json::parse("36.0")), 36u);
    EXPECT_EQ(Core::JsonCount(nlohmann::json::parse("-0.0")), 0u);
    EXPECT_EQ(Core::JsonCount(nlohmann::json::parse("-1")), std::nullopt);
    EXPECT_EQ(Core::JsonCount(nlohmann::json::parse("36.5")), std::nullopt);
}
