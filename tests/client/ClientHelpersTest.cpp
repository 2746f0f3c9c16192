/*
 * Checks the client's small helpers for paths, time parsing, connectivity and photo addresses,
 * mostly with tables of input and expected result. The fixture matters chiefly for the last two,
 * whose answers depend on the site address and the connection check held in globals.
 */
#include "ClientFixture.h"

#include <clocale>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    class ClientHelpers : public Testing::ClientFixture
    {
    };
}

// A folder is cut only where a separator follows it: "/a/b" does not match "/a/bc/d.txt", a path
// equal to the folder stays whole, and letter case counts.
TEST_F(ClientHelpers, RelativePathCutsOnlyAWholeLeadingFolder)
{
    const struct
    {
        const char16_t* path;
        const char16_t* folder;
        const char16_t* expected;
    } cases[] = {
        {u"/a/b/c.txt", u"/a", u"b/c.txt"},
        {u"/a/b/c.txt", u"/a/b", u"c.txt"},
        {u"/a/b/c.txt", u"/a/b/c.txt", u"/a/b/c.txt"},
        {u"/a/bc/d.txt", u"/a/b", u"/a/bc/d.txt"},
        {u"/A/b.txt", u"/a", u"/A/b.txt"},
        {u"/ä/ö.txt", u"/ä", u"ö.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativePath(c.path, c.folder), WString(c.expected)) << WString(c.path).ToUtf8String();
}

TEST_F(ClientHelpers, StrptimeParsesAndPointsPastWhatItRead)
{
    std::tm time{};
    const char* text = "2025-07-01 12:34:56 UTC";
    const char* rest = Client::strptime(text, "%Y-%m-%d %H:%M:%S", &time);
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest, " UTC");
    // Years count from 1900 and months from 0, so 2025 gives 125 and July gives 6.
    EXPECT_EQ(time.tm_year, 125);
    EXPECT_EQ(time.tm_mon, 6);
    EXPECT_EQ(time.tm_mday, 1);
    EXPECT_EQ(time.tm_hour, 12);
    EXPECT_EQ(time.tm_sec, 56);

    const char* whole = "31/12/1999";
    // All ten characters are read, so the result points at the terminating null.
    EXPECT_EQ(Client::strptime(whole, "%d/%m/%Y", &time), whole + 10);
    EXPECT_EQ(Client::strptime("yesterday", "%Y-%m-%d", &time), nullptr);
    EXPECT_EQ(Client::strptime(nullptr, "%Y", &time), nullptr);
}

TEST_F(ClientHelpers, ConnectionCheckCountsTheLoopbackForALocalSite)
{
    EXPECT_TRUE(InternetConnected()) << "the site is the service on 127.0.0.1";
    SetConnectionCheck([] { return false; });
    EXPECT_FALSE(InternetConnected());
    SetConnectionCheck(nullptr);
    EXPECT_TRUE(InternetConnected());
}

TEST_F(ClientHelpers, APhotoAddressTakesTheSitesSchemeAndPlainHttpOnlyOnThisMachine)
{
    const String site = siteAddress;
    const struct
    {
        const char* site;
        const char* relative;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:47080", "//127.0.0.1:47080/me.png", "http://127.0.0.1:47080/me.png"},
        {"http://localhost:8080", "//localhost:8080/a/b.png", "http://localhost:8080/a/b.png"},
        {"http://127.0.0.1:47080", "//pictures.example.test/me.png", "https://pictures.example.test/me.png"},
        {"http://127.0.0.1:47080", "//127.0.0.1.example.test/me.png", "https://127.0.0.1.example.test/me.png"},
        {"https://example.test", "//example.test/me.png", "https://example.test/me.png"},
        {"https://example.test", "//127.0.0.1/me.png", "https://127.0.0.1/me.png"},
    };
    for (const auto& c : cases)
    {
        siteAddress = c.site;
        EXPECT_EQ(PhotoAddress(c.relative), c.expected) << c.site << " " << c.relative;
    }
    siteAddress = site;
}
