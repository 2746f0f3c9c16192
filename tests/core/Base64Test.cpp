/*
 * Checks the Base64 codec against fixed pairs of bytes and text, then by encoding runs of bytes
 * and decoding them again. The decoder's leniency is fixed here too: it returns what it has read
 * so far and reports no error.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

using Vornek::Base64Decode;
using Vornek::Base64Encode;

namespace
{
    std::string Encode(const std::string& bytes)
    {
        return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
}

TEST(Base64, DecodeStopsAtPaddingOrAnyForeignCharacter)
{
    struct Case
    {
        const char* text;
        std::string bytes;
    };
    // Four characters carry three bytes, so "Y" alone (6 bits) gives nothing, while "YW Jj" stops
    // at the space with 12 bits, enough for "a".
    const Case cases[] = {
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YQ", "a"},
        {"YQ==", "a"},
        {"Y", ""},
        {"", ""},
        {"YW Jj", "a"},
        {"YWJj\nZGVm", "abc"},
        {"YWJjZGVm", "abcdef"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"AA==", std::string(1, '\0')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, EncodePadsTheLastGroup)
{
    EXPECT_EQ(Encode(""), "");
    EXPECT_EQ(Encode("a"), "YQ==");
    EXPECT_EQ(Encode("ab"), "YWI=");
    EXPECT_EQ(Encode("abc"), "YWJj");
    EXPECT_EQ(Encode("abcd"), "YWJjZA==");
    EXPECT_EQ(Base64Encode(nullptr, 3), "");
    EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>("x"), -1), "");
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    // 37 leaves remainder 1 when divided by 3, so successive lengths go through the three padding
    // cases.
    for (std::size_t length = 0; length <= bytes.size(); length += 37)
        EXPECT_EQ(Base64Decode(Encode(bytes.substr(0, length))), bytes.substr(0, length));
}
