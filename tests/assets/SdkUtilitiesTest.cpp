/*
 * Compares the SDK's string, path and number helpers with literal results, one independent call at
 * a time. Several helpers are tried with both 8-bit and 16-bit text, since they accept either. The
 * inputs lean towards edges such as empty text, counts out of range, malformed encodings and ties
 * in rounding.
 */
#include "assets/PluginSDK/Utilities.h"

#include <gtest/gtest.h>

using namespace PluginSDK;

using Pieces = std::vector<std::string>;

TEST(SdkSplit, NeighbouringAndLeadingSeparatorsGiveEmptyPiecesATrailingOneNone)
{
    EXPECT_EQ(Split("a,,b", ","), (Pieces{"a", "", "b"}));
    EXPECT_EQ(Split("a,b,", ","), (Pieces{"a", "b"}));
    EXPECT_EQ(Split(",ab", ","), (Pieces{"", "ab"}));
    EXPECT_EQ(Split("a::b", "::"), (Pieces{"a", "b"}));
    // Empty text has no pieces at all, not one empty piece.
    EXPECT_EQ(Split("", ","), Pieces{});
}

TEST(SdkSplit, TwoCharacterTextAfterALeadingSeparatorIsNotLost)
{
    EXPECT_EQ(Split(",a", ","), (Pieces{"", "a"}));
    EXPECT_EQ(Split(std::u16string(u",a"), std::u16string(u",")), (std::vector<std::u16string>{u"", u"a"}));
}

TEST(SdkSplit, EmptySeparatorSplitsAtRunsOfSpacesAndTabs)
{
    // A run counts as one separator: the leading run gives one empty piece and the trailing run
    // none.
    EXPECT_EQ(Split("  a\tb  c ", ""), (Pieces{"", "a", "b", "c"}));
    EXPECT_EQ(Split(std::u16string(u"x\t\ty"), std::u16string()), (std::vector<std::u16string>{u"x", u"y"}));
}

TEST(SdkPaths, ExtensionsFolderAndBareNames)
{
    EXPECT_EQ(ExtractExt(std::string("dir.b/file")), "");
    EXPECT_EQ(ExtractExt(std::string("file.tar.gz")), "gz");
    EXPECT_EQ(ExtractExt(std::u16string(u"dir.b\\file")), u"b\\file"); // only "/" hides an extension
    // Here the backslash does count as a folder border, so the dot before it is left alone.
    EXPECT_EQ(StripExt(u"dir.b\\file"), u"dir.b\\file");
    EXPECT_EQ(StripExt(u".hidden"), u"");
    EXPECT_EQ(StripExt(u"a/b.c"), u"a/b");
    EXPECT_EQ(StripDir(u"a\\b/c.txt"), u"c.txt");
    EXPECT_EQ(StripAll(u"a\\b/c.txt"), u"c");
    EXPECT_EQ(ExtractDir(u"a/b/"), u"a/b");
    // A file in the root and a bare name both give an empty folder.
    EXPECT_EQ(ExtractDir(u"/x"), u"");
    EXPECT_EQ(ExtractDir(u"x"), u"");
}

TEST(SdkText, LeftRightLowerReplaceTrimFind)
{
    // A count beyond the length gives the whole text, and a negative one gives nothing.
    EXPECT_EQ(Left(std::string("abc"), 5), "abc");
    EXPECT_EQ(Left(std::string("abc"), -1), "");
    EXPECT_EQ(Right(std::string("abc"), 0), "");
    EXPECT_EQ(Right(std::u16string(u"abc"), 2), u"bc");
    // Only the ASCII letters change; the bytes of the accented letter pass through.
    EXPECT_EQ(Lower(std::string("AbC\xC3\x84")), "abc\xC3\x84");
    EXPECT_EQ(Lower(std::u16string(u"\u00C4Z")), u"\u00C4z");
    // Inserted text is not searched again, or this replacement would never end.
    EXPECT_EQ(Replace(std::string("aaa"), "a", "aa"), "aaaaaa");
    EXPECT_EQ(Replace(std::string("abc"), "", "x"), "abc");
    EXPECT_EQ(Trim(" \t x y\n"), "x y");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");
    EXPECT_EQ(Find("hello", "ll"), 2);
    EXPECT_EQ(Find("hello", "z"), -1);
}

TEST(SdkText, NumbersAsText)
{
    EXPECT_EQ(String(-42), "-42");
    EXPECT_EQ(String(2.0f), "2.0");
    EXPECT_EQ(String(0.5f), "0.5");
    EXPECT_EQ(String(1.0e10f), "1e+10.0");
}

TEST(SdkText, Utf16AndUtf8RoundTripAboveTheBasicPlane)
{
    const std::u16string wide = u"a\u00E9\u4E2D\U0001F600";
    // The last character is a surrogate pair in UTF-16 and becomes a single four-byte sequence.
    EXPECT_EQ(ToUtf8(wide), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(ToWString(ToUtf8(wide)), wide);
    // Half a pair alone becomes U+FFFD, the replacement character.
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // Conversion stops at the first zero although the string holds five bytes.
    EXPECT_EQ(ToWString(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(ToWString("\xFFx"), u"\uFFFDx");
}

TEST(SdkMath, Pow2AndRound)
{
    // Picks the nearest power of two, and a tie goes up: 3 lies midway between 2 and 4, and 6
    // between 4 and 8.
    EXPECT_EQ(Pow2(3), 4);
    EXPECT_EQ(Pow2(5), 4);
    EXPECT_EQ(Pow2(6), 8);
    EXPECT_EQ(Pow2(0), 0);
    EXPECT_EQ(Pow2(-3), 0);
    EXPECT_EQ(Pow2(1), 1);
    EXPECT_EQ(Round(2.5f), 3);
    // Halves round away from zero on both sides.
    EXPECT_EQ(Round(-2.5f), -3);
}
