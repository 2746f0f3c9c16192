#include "core/TextAlgorithms.h"
#include "core/WString.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <unordered_set>

using Vornek::String;
using Vornek::WString;

namespace
{
    std::vector<std::u16string> Units(const std::vector<WString>& pieces)
    {
        return std::vector<std::u16string>(pieces.begin(), pieces.end());
    }
}

TEST(WString, Utf8DecodesToUtf16Units)
{
    struct Case
    {
        const char* utf8;
        std::u16string units;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        // Above U+FFFF: a surrogate pair, nothing cut off.
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a\xF0\x90\x80\x80z", u"a\U00010000z"},
    };
    for (const auto& c : cases)
    {
        const WString text(c.utf8);
        EXPECT_EQ(static_cast<const std::u16string&>(text), c.units) << c.utf8;
        EXPECT_EQ(text.ToUtf8String(), c.utf8) << c.utf8;
    }
    EXPECT_EQ(WString("\xF0\x9F\x98\x80").GetSize(), 2);
}

TEST(WString, MalformedUtf8RaisesBadConversion)
{
    const char* malformed[] = {
        "\x80",                 // stray continuation byte
        "\xC3",                 // truncated sequence
        "\xC3(",                // missing continuation byte
        "\xC0\xAF",             // overlong form of "/"
        "\xE0\x80\xAF",         // overlong three-byte form
        "\xF0\x8F\xBF\xBF",     // overlong four-byte form
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "\xF8\x88\x80\x80\x80", // five-byte form
        "\xFF",
        "ok\xE2\x82",
    };
    for (const char* bytes : malformed)
    {
        try
        {
            WString text(bytes);
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(std::string(bytes));
        }
        catch (const std::range_error& error)
        {
            EXPECT_STREQ(error.what(), "bad conversion");
        }
    }
    WString text;
    EXPECT_THROW(text = "\xC3", std::range_error);
    EXPECT_THROW((void)(text == std::string("\xC3")), std::range_error);
    EXPECT_THROW((void)(text + "\xC3"), std::range_error);
}

TEST(WString, EveryUnitSequenceSurvivesAUtf8RoundTrip)
{
    // Lone surrogates included: what the text holds comes back unit for unit.
    const std::u16string samples[] = {
        u"plain", std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDFFF)),
        std::u16string{char16_t(0xDC00), char16_t(0xD800)}, u"x\U0001F600y",
    };
    for (const auto& units : samples)
        EXPECT_EQ(static_cast<const std::u16string&>(WString(WString(units).ToUtf8String())), units);
}

TEST(WString, AnsiFormKeepsOneBytePerUnit)
{
    EXPECT_EQ(WString("\xC3\xA9").ToAnsiString(), "\xE9");
    EXPECT_EQ(WString("a\xE2\x82\xAC" "b").ToAnsiString(), "a?b");
    EXPECT_EQ(WString("\xF0\x9F\x98\x80").ToAnsiString(), "??");
    EXPECT_EQ(WString("42\xE2\x82\xAC").ToInt(), 42);
    EXPECT_DOUBLE_EQ(WString(" 1.5").ToFloat(), 1.5);
}

TEST(WString, CharacterAndNumberConstructors)
{
    EXPECT_EQ(WString(static_cast<unsigned char>(65)), u"65");
    EXPECT_EQ(WString('A'), u"A");
    EXPECT_EQ(WString(-3), u"-3");
    EXPECT_EQ(WString(0.5f), u"0.5");
    EXPECT_EQ(WString(1e20), u"1e+20");
    EXPECT_EQ(WString(true), u"True");
    EXPECT_EQ(WString(L"\U0001F600"), u"\U0001F600");
    const wchar_t* noWide = nullptr;
    const char16_t* noUnits = nullptr;
    const char* noBytes = nullptr;
    EXPECT_TRUE(WString(noWide).empty());
    EXPECT_TRUE(WString(noUnits).empty());
    EXPECT_TRUE(WString(noBytes).empty());
}

TEST(WString, JsonArraysAreCodeUnits)
{
    using nlohmann::json;
    EXPECT_EQ(WString(json::parse("[72, 105]")), u"Hi");
    EXPECT_EQ(WString(json::array({72, 105})), u"Hi");
    EXPECT_EQ(WString(json::parse("[72, -1]")), u"");
    EXPECT_EQ(WString(json::parse("[72, 105.0]")), u"");
    EXPECT_EQ(WString(json::array({72, "i"})), u"");
    EXPECT_EQ(WString(json::array({0x10041})), u"A");
    EXPECT_EQ(WString(json(true)), u"");
    EXPECT_EQ(WString(json(2.5)), u"2.5");
    EXPECT_EQ(WString(json("\xC3\xA9")), u"\u00E9");
}

TEST(WString, ComparesWithNarrowTextAsUtf8)
{
    const char* none = nullptr;
    EXPECT_TRUE(WString() == none);
    EXPECT_FALSE(WString("a") == none);
    EXPECT_TRUE(WString(u"\u00E9") == "\xC3\xA9");
    EXPECT_TRUE(WString(u"\u00E9") != "e");
    EXPECT_TRUE(WString("abc") == std::string("abc"));
}

TEST(WString, ConcatenationDecodesNarrowOperands)
{
    const WString a(u"a");
    const char* none = nullptr;
    const char16_t* noUnits = nullptr;
    EXPECT_EQ(a + WString(u"b"), u"ab");
    EXPECT_EQ(a + String("\xC3\xA9"), u"a\u00E9");
    EXPECT_EQ(a + std::string("c"), u"ac");
    EXPECT_EQ(a + "d", u"ad");
    EXPECT_EQ(a + u"e", u"ae");
    EXPECT_EQ(a + none, u"a");
    EXPECT_EQ(a + noUnits, u"a");
    EXPECT_EQ(std::string("x") + a, u"xa");
    WString b;
    b += a;
    b += std::string("\xC3\xA9");
    b += "!";
    EXPECT_EQ(b, u"a\u00E9!");
}

TEST(WString, TextOperationsCountUnits)
{
    const WString text(u"\u00E9abc\u00E9");
    EXPECT_EQ(text.GetSize(), 5);
    EXPECT_EQ(text.Find(u"abc"), 1);
    EXPECT_EQ(text.Find(u"zz"), -1);
    EXPECT_TRUE(text.StartsWith(u"\u00E9a"));
    EXPECT_EQ(text.Left(2), u"\u00E9a");
    EXPECT_EQ(text.Right(1), u"\u00E9");
    EXPECT_EQ(text.Mid(1, 3), u"abc");
    EXPECT_EQ(text.Mid(-1, 3), u"\u00E9a");
    EXPECT_EQ(WString(u"\u00C0B").Lower(), u"\u00C0b");
    EXPECT_EQ(WString(u"\u00E0b").Upper(), u"\u00E0B");
    EXPECT_EQ(WString(u" \t x \n").Trim(), u"x");
    EXPECT_EQ(WString(u"aaa").Replace(u"a", u"aa"), u"aaaaaa");
    EXPECT_EQ(Units(WString(u"  a\tb  c ").Split(u"")), (std::vector<std::u16string>{u"", u"a", u"b", u"c"}));
    EXPECT_EQ(Units(WString(u",a").Split(u",")), (std::vector<std::u16string>{u"", u"a"}));
}

TEST(WString, MatchWildcards)
{
    struct Case
    {
        const char16_t* a;
        const char16_t* b;
        bool expected;
    };
    const Case cases[] = {
        {u"file.png", u"*.png", true},
        {u"*.png", u"file.png", true},
        {u"a?c", u"abc", true},
        // A "?" alone does not make the other text the pattern.
        {u"abc", u"a?c", false},
        {u"ab", u"ab?", false},
        {u"", u"*", true},
        // Once the text is used up only a single last star may remain.
        {u"", u"**", false},
        {u"", u"***", false},
        {u"a", u"a**", false},
        {u"a", u"a*", true},
        {u"abc", u"a**", true},
        {u"abc", u"abc", true},
        {u"abc", u"abd", false},
        {u"ABC", u"abc", false},
        {u"abc", u"*b", false},
        {u"abcb", u"*b", true},
        {u"x.tar.gz", u"*.gz", true},
        {u"x.tar.gz", u"*.tar", false},
        {u"mississippi", u"m*iss*ppi", true},
        {u"mississippi", u"m*iss*x", false},
        {u"", u"?", false},
        // A "*" in the text is consumed by a "*" of the pattern like any other run.
        {u"*ab", u"*b", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WString(c.a).Match(c.b), c.expected) << WString(c.a).ToUtf8String() << " / " << WString(c.b).ToUtf8String();
}

namespace
{
    // The matching rules read literally, recursing at every "*": slow, but plainly right on short texts.
    bool MatchByRules(const std::string& pattern, std::size_t p, const std::string& text, std::size_t t)
    {
        if (p == pattern.size())
            return t == text.size();
        if (pattern[p] == '*')
        {
            if (t == text.size())
                return p + 1 == pattern.size();
            return MatchByRules(pattern, p + 1, text, t) || MatchByRules(pattern, p, text, t + 1);
        }
        if (t < text.size() && (pattern[p] == '?' || pattern[p] == text[t]))
            return MatchByRules(pattern, p + 1, text, t + 1);
        return false;
    }

    std::vector<std::string> EveryText(const std::string& alphabet, std::size_t longest)
    {
        std::vector<std::string> texts{""};
        for (std::size_t from = 0; texts[from].size() < longest; ++from)
            for (const char c : alphabet)
                texts.push_back(texts[from] + c);
        return texts;
    }
}

TEST(WString, MatchAgreesWithTheRulesOnEveryShortPattern)
{
    const std::vector<std::string> texts = EveryText("ab*?", 4);
    int disagreements = 0;
    for (const std::string& pattern : texts)
        for (const std::string& text : texts)
            if (Vornek::TextAlgorithms::WildcardMatch<char>(pattern, text) != MatchByRules(pattern, 0, text, 0) &&
                ++disagreements < 10)
                ADD_FAILURE() << "pattern '" << pattern << "', text '" << text << "'";
    EXPECT_EQ(disagreements, 0);
}

TEST(WString, MatchOfManyStarsNeitherRecursesNorExplodes)
{
    // A recursive matcher overflows the stack on the long text and takes exponential time on the many stars.
    const WString longText(std::u16string(1'000'000, u'a'));
    EXPECT_TRUE(longText.Match(u"*a"));
    EXPECT_FALSE(longText.Match(u"*b"));
    std::u16string stars;
    for (int i = 0; i < 40; ++i)
        stars += u"*a";
    stars += u"b";
    EXPECT_FALSE(WString(std::u16string(200, u'a')).Match(WString(stars)));
}

TEST(WString, CharacterHelpers)
{
    EXPECT_EQ(Vornek::WChr(0x263A), u"\u263A");
    EXPECT_EQ(Vornek::WChr(0x10041), u"A");
    EXPECT_EQ(Vornek::WAsc(u"\u263Ax"), u'\u263A');
    EXPECT_EQ(Vornek::WAsc(WString()), u'\0');
}

TEST(WString, HashesAsItsUnits)
{
    std::unordered_set<WString> set{WString(u"a"), WString(u"b")};
    EXPECT_EQ(set.count(WString("a")), 1u);
    EXPECT_EQ(set.count(WString("c")), 0u);
}
