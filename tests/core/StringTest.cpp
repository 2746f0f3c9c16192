/*
 * Pins down how String is built from other values, cut, searched, split and read back as a number.
 * Many tests are tables of edge cases: negative positions, counts near the int limits, empty
 * separators and numbers too large for their type. Number reading must not depend on the C locale,
 * so one test switches the process to a decimal comma for a while and puts the old setting back. A
 * few checks cover Hex, Chr and Asc, as well as JSON and table values turned into text.
 */
#include "core/String.h"
#include "core/WString.h"
#include "scripting/table.h"
#include "scripting/tablekey.h"

#include "../support/SetUpByScript.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

using Vornek::String;

namespace
{
    struct RangeCase
    {
        const char* text;
        int pos;
        int count;
        const char* expected;
    };

    // Makes plain strings of the pieces so that a whole split result can be compared with a
    // literal list.
    std::vector<std::string> Plain(const std::vector<String>& pieces)
    {
        return std::vector<std::string>(pieces.begin(), pieces.end());
    }
}

TEST(String, NumbersAreWrittenLikeADefaultStream)
{
    EXPECT_EQ(String(true), "True");
    EXPECT_EQ(String(false), "False");
    EXPECT_EQ(String(0.5f), "0.5");
    EXPECT_EQ(String(0.1), "0.1");
    // Six significant digits are kept, so 1234.5678 is rounded to 1234.57, and 1234567.0 needs an
    // exponent because it has seven digits before the point.
    EXPECT_EQ(String(1234.5678), "1234.57");
    EXPECT_EQ(String(1234567.0), "1.23457e+06");
    EXPECT_EQ(String(1e-7), "1e-07");
    EXPECT_EQ(String(1e20), "1e+20");
    EXPECT_EQ(String('A'), "A");
    // An unsigned char is taken as a character, not as a number, unlike the short below.
    EXPECT_EQ(String(static_cast<unsigned char>(66)), "B");
    EXPECT_EQ(String(-42), "-42");
    EXPECT_EQ(String(static_cast<short>(-7)), "-7");
    // Both 64-bit limits must come out digit for digit, which a detour through double would not
    // allow.
    EXPECT_EQ(String(UINT64_MAX), "18446744073709551615");
    EXPECT_EQ(String(INT64_MIN), "-9223372036854775808");
}

TEST(String, NullCStringIsEmpty)
{
    // A typed variable makes these calls choose the const char* forms, which the literal nullptr
    // would not settle.
    const char* none = nullptr;
    EXPECT_EQ(String(none), "");
    String text("abc");
    text = none;
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(String("x") + none, "x");
}

TEST(String, JsonValuesGiveTheirText)
{
    EXPECT_EQ(String(nlohmann::json("hi")), "hi");
    EXPECT_EQ(String(nlohmann::json(-12)), "-12");
    EXPECT_EQ(String(nlohmann::json(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(String(nlohmann::json(2.5)), "2.5");
    // A JSON boolean gives empty text, unlike a C++ bool, which gives "True" or "False".
    EXPECT_EQ(String(nlohmann::json(true)), "");
    EXPECT_EQ(String(nlohmann::json(nullptr)), "");
    EXPECT_EQ(String(nlohmann::json::array({1, 2})), "");
}

TEST(String, LeftAndRightClampToTheText)
{
    const String abc("abc");
    EXPECT_EQ(abc.Left(-1), "");
    EXPECT_EQ(abc.Left(0), "");
    EXPECT_EQ(abc.Left(2), "ab");
    EXPECT_EQ(abc.Left(100), "abc");
    EXPECT_EQ(abc.Right(0), "");
    EXPECT_EQ(abc.Right(2), "bc");
    EXPECT_EQ(abc.Right(INT_MAX), "abc");
    EXPECT_EQ(String().Left(3), "");
}

TEST(String, MidTakesTheWindowInsideTheText)
{
    // The window runs from pos to pos + count and is then clipped to the text: 4 and 10 give [4,
    // 14), which leaves "ef". INT_MIN plus INT_MAX is -1, so that window ends before the text
    // begins. The sum 1 + INT_MAX does not fit an int, so it must not be computed as one.
    const RangeCase cases[] = {
        {"abcdef", 0, 3, "abc"},
        {"abcdef", 4, 10, "ef"},
        {"abcdef", 6, 1, ""},
        {"abcdef", 2, 0, ""},
        {"abcdef", 2, -1, ""},
        // A negative position shortens the window: [-2, 1) holds only "a".
        {"abcdef", -2, 3, "a"},
        {"abcdef", -2, 2, ""},
        {"abcdef", -5, 100, "abcdef"},
        {"abcdef", INT_MIN, INT_MAX, ""},
        {"abcdef", 1, INT_MAX, "bcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String(c.text).Mid(c.pos, c.count), c.expected) << c.text << " " << c.pos << " " << c.count;
}

TEST(String, FindAndStartsWith)
{
    const String text("hello world");
    EXPECT_EQ(text.Find("world"), 6);
    EXPECT_EQ(text.Find("absent"), -1);
    // Empty text is found at the start, which agrees with StartsWith accepting it.
    EXPECT_EQ(text.Find(""), 0);
    EXPECT_TRUE(text.StartsWith("hell"));
    EXPECT_TRUE(text.StartsWith(""));
    EXPECT_FALSE(text.StartsWith("world"));
    EXPECT_FALSE(String("he").StartsWith("hello"));
}

TEST(String, CaseMappingTouchesOnlyAscii)
{
    // The literals are split because B and b are hexadecimal digits and would otherwise become
    // part of the escape before them.
    EXPECT_EQ(String("\xC3\x84" "BC").Lower(), "\xC3\x84" "bc");
    EXPECT_EQ(String("\xC3\xA4" "bc").Upper(), "\xC3\xA4" "BC");
    EXPECT_EQ(String("MiXeD 123").Lower(), "mixed 123");
}

TEST(String, TrimRemovesAsciiWhiteSpaceOnly)
{
    EXPECT_EQ(String(" \t\r\n\v\fabc \n").Trim(), "abc");
    EXPECT_EQ(String("   ").Trim(), "");
    EXPECT_EQ(String("a b").Trim(), "a b");
    // A non-breaking space in UTF-8 is not white space.
    EXPECT_EQ(String("\xC2\xA0x").Trim(), "\xC2\xA0x");
}

TEST(String, ReplaceWorksLeftToRightWithoutRescanning)
{
    // Scanning the inserted text again would never end here, since each "aa" contains another "a".
    // Matches don't overlap either, so "aaaa" holds two of "aa", and an empty pattern changes
    // nothing.
    EXPECT_EQ(String("aaa").Replace("a", "aa"), "aaaaaa");
    EXPECT_EQ(String("abcabc").Replace("bc", "X"), "aXaX");
    EXPECT_EQ(String("aaaa").Replace("aa", "b"), "bb");
    EXPECT_EQ(String("abc").Replace("", "X"), "abc");
    EXPECT_EQ(String("abc").Replace("b", "b"), "abc");
    EXPECT_EQ(String("abc").Replace("b", ""), "ac");
}

TEST(String, SplitKeepsInnerAndLeadingEmptyPieces)
{
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(Plain(String("a,,b").Split(",")), (Pieces{"a", "", "b"}));
    EXPECT_EQ(Plain(String("a,").Split(",")), (Pieces{"a"}));
    EXPECT_EQ(Plain(String("").Split(",")), (Pieces{}));
    // The empty piece before the comma is kept and the one after it is dropped, just as "a," gives
    // a single piece.
    EXPECT_EQ(Plain(String(",").Split(",")), (Pieces{""}));
    EXPECT_EQ(Plain(String("a::b::c").Split("::")), (Pieces{"a", "b", "c"}));
    EXPECT_EQ(Plain(String("abc").Split(",")), (Pieces{"abc"}));
}

TEST(String, SplitNeverDropsTheTextAfterALeadingSeparator)
{
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(Plain(String(",a").Split(",")), (Pieces{"", "a"}));
    EXPECT_EQ(Plain(String("::b").Split("::")), (Pieces{"", "b"}));
}

TEST(String, SplitOnBlanksTreatsRunsOfSpacesAndTabsAsOne)
{
    using Pieces = std::vector<std::string>;
    // An empty separator selects splitting on blanks. The run at the start still gives one empty
    // piece, while the run at the end gives none.
    EXPECT_EQ(Plain(String("  a\tb  c ").Split("")), (Pieces{"", "a", "b", "c"}));
    EXPECT_EQ(Plain(String("a \t \t b").Split("")), (Pieces{"a", "b"}));
    EXPECT_EQ(Plain(String("\t").Split("")), (Pieces{""}));
}

TEST(String, ToIntReadsTheLeadingNumberAndSaturates)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    // White space, one optional sign and then digits are read, up to the first character that does
    // not fit. So "+-5" gives 0, and "0x1A" stops at the x after reading a zero. One past either
    // limit gives the limit itself, and far longer digit strings must stay there instead of
    // wrapping round.
    const Case cases[] = {
        {"  42abc", 42},
        {"\t\n\v\f\r 7", 7},
        {"-17", -17},
        {"+5", 5},
        {"+-5", 0},
        {"- 5", 0},
        {"abc", 0},
        {"", 0},
        {"0x1A", 0},
        {"1.9", 1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String(c.text).ToInt(), c.expected) << c.text;
}

TEST(String, ToFloatReadsLikeTheCLibraryInTheCLocale)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double expected;
    };
    // An unfinished exponent is ignored, so "1e" is 1, and "0x" without digits reads as its zero.
    // Hexadecimal input may carry a binary exponent: 0x1p4 is 1 times 2^4, or 16. Results too
    // large become infinity, 1e-999 becomes zero, and the subnormal 4e-320 must survive.
    const Case cases[] = {
        {"2.5e3", 2500.0},
        {" 1.5", 1.5},
        {"+1.5", 1.5},
        {"-1.5", -1.5},
        {".5", 0.5},
        {"1e", 1.0},
        {"1,5", 1.0},
        {"0x10", 16.0},
        {"-0x1p4", -16.0},
        {"0x", 0.0},
        {"inf", infinity},
        {"-Infinity", -infinity},
        {"1e999", infinity},
        {"-1e999", -infinity},
        {"1e-999", 0.0},
        {"4e-320", 4e-320},
        {"x", 0.0},
        {"", 0.0},
        {"+-1", 0.0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(String(c.text).ToFloat(), c.expected) << c.text;
        // Here strtod follows the process locale, so the two agree only while LC_NUMERIC has a
        // decimal point.
        EXPECT_EQ(String(c.text).ToFloat(), std::strtod(c.text, nullptr)) << c.text << " (the process runs in C)";
    }
    // Kept out of the table because NaN does not compare equal to itself.
    EXPECT_TRUE(std::isnan(String("nan").ToFloat()));
}

namespace
{
    // Switches LC_NUMERIC to an installed locale that writes "1,5" for as long as it lives.
    class CommaLocale
    {
    public:
        // The name is copied into a string because later setlocale calls may overwrite the buffer
        // it came from.
        CommaLocale() : previous(std::setlocale(LC_NUMERIC, nullptr))
        {
            // A locale may load and still use another decimal mark, so the mark itself is checked
            // before the name is accepted.
            for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
                if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",")
                    return;
            // A rejected candidate may still be in force at this point, so the old locale is set
            // again. The empty name then tells Active and the destructor that nothing was
            // switched.
            std::setlocale(LC_NUMERIC, previous.c_str());
            previous.clear();
        }
        ~CommaLocale()
        {
            if (!previous.empty())
                std::setlocale(LC_NUMERIC, previous.c_str());
        }
        bool Active() const { return !previous.empty(); }

    private:
        std::string previous;
    };
}

TEST(String, NumberReadingIgnoresTheCLocale)
{
    CommaLocale comma;
    if (!comma.Active())
        VORNEK_SKIP_UNLESS_SET_UP("no locale with a decimal comma is installed");
    // Proves that the comma is really in force, since atof stops at the point and reads 1. Without
    // this the checks below could pass under any locale.
    ASSERT_EQ(std::atof("1.5"), 1.0) << "the C library now reads a comma";
    EXPECT_EQ(String("1.5").ToFloat(), 1.5);
    EXPECT_EQ(String("1,5").ToFloat(), 1.0);
    EXPECT_EQ(String("-2.25e1").ToFloat(), -22.5);
    EXPECT_EQ(Vornek::WString(u" 0.5").ToFloat(), 0.5);
    // Writing has to ignore the locale too, otherwise the text would hold a comma and read back as
    // 0.
    EXPECT_EQ(String(String(0.25)).ToFloat(), 0.25) << "what the engine writes reads back";
}

TEST(String, DecReadsHexadecimalWithEveryByteInItsPlace)
{
    struct DecCase
    {
        const char* text;
        uint64_t expected;
    };
    // Each byte moves the value up four bits and adds its digit, or nothing if it is not a
    // hexadecimal digit. "1 F" is therefore 1 * 256 + 0 * 16 + 15 = 271, and the x of a 0x prefix
    // does no harm because nothing but a zero stands before it.
    const DecCase cases[] = {
        {"ff", 255},
        {"FF", 255},
        {"0x1F", 31},
        {"1 F", 271},
        {"", 0},
        {"zz", 0},
        {"FFFFFFFFFFFFF", 0xFFFFFFFFFFFFFull},
        // Exact above 2^53: no detour through double.
        {"20000000000001", 0x20000000000001ull},
        {"123456789abcdef0", 0x123456789abcdef0ull},
        {"FFFFFFFFFFFFFFFF", UINT64_MAX},
        // A minus is a byte like any other: it adds nothing but keeps its place.
        {"-1", 1},
        {"-ff", 255},
        {"1-", 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String(c.text).Dec(), c.expected) << c.text;
}

TEST(String, HexWritesLowerCaseWithoutLeadingZeros)
{
    EXPECT_EQ(Vornek::Hex(0), "0x0");
    EXPECT_EQ(Vornek::Hex(255), "0xff");
    EXPECT_EQ(Vornek::Hex(0x1f40), "0x1f40");
    EXPECT_EQ(Vornek::Hex(UINT64_MAX), "0xffffffffffffffff");
    // The prefix makes the text 18 bytes long, but its two bytes add nothing, so all 64 bits come
    // back.
    EXPECT_EQ(String(Vornek::Hex(0x123456789abcdef0ull)).Dec(), 0x123456789abcdef0ull);
}

TEST(String, ChrAndAsc)
{
    // The code wraps at 256: 321 - 256 = 65, which is "A". Code 0 gives a string that holds one
    // zero byte, not an empty string.
    EXPECT_EQ(Vornek::Chr(321), "A");
    EXPECT_EQ(Vornek::Chr(0).size(), 1u);
    EXPECT_EQ(Vornek::Asc("Bcd"), 'B');
    EXPECT_EQ(Vornek::Asc(""), '\0');
}

TEST(String, CopiesAreIndependentValues)
{
    // Appending to either copy must leave the source alone, whether the copy was constructed or
    // assigned.
    String a("abc");
    String b(a);
    b += "d";
    String c;
    c = a;
    c += 'x';
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "abcd");
    EXPECT_EQ(c, "abcx");
    EXPECT_EQ(a + String("!"), "abc!");
    EXPECT_EQ(a.GetSize(), 3);
}

TEST(String, DynamicTableValuesAndKeysGiveTheirText)
{
    orvantis::table table;
    table["name"] = std::string("value");
    table["count"] = 3;
    EXPECT_EQ(String(table["name"]), "value");
    EXPECT_EQ(String(table["count"]), "3");
    // A table that is itself a container has no text of its own and gives "null", unlike the
    // elements above.
    EXPECT_EQ(String(table), "null");
    EXPECT_EQ(String(orvantis::tablekey(7)), "7");
    EXPECT_EQ(String(orvantis::tablekey("key")), "key");
}
