// The redirect rule and the loopback test read against addresses alone: nothing here connects anywhere.

#include "platform/WebRedirects.h"

#include <gtest/gtest.h>

using namespace Vornek::Platform;

TEST(WebRedirects, LoopbackHostsAreExactlyThisMachinesNames)
{
    const struct
    {
        const char* host;
        bool loopback;
    } hosts[] = {
        {"127.0.0.1", true},       {"127.0.0.2", true},      {"127.255.255.254", true}, {"127.1.2.3", true},
        {"localhost", true},       {"LocalHost", true},      {"[::1]", true},
        {"127.999.9.9", false},    {"127.1", false},         {"127.0.0.1.5", false},    {"127.0.0.", false},
        {"127.0.0.01", false},     {"0127.0.0.1", false},    {"127.0.0.256", false},    {"128.0.0.1", false},
        {"1270.0.0.1", false},     {"127.0.0.1x", false},    {"127.0.0.1.example.test", false},
        {"localhost.example.test", false}, {"[::2]", false}, {"", false},               {"127.0.0.-1", false},
    };
    for (const auto& [host, loopback] : hosts)
        EXPECT_EQ(IsLoopbackHost(host), loopback) << host;
}

TEST(WebRedirects, OriginsAreSchemeHostAndPort)
{
    WebOrigin origin;
    ASSERT_TRUE(ParseWebOrigin("HTTPS://Example.TEST/a?b", origin));
    EXPECT_EQ(origin, (WebOrigin{"https", "example.test", 443}));
    ASSERT_TRUE(ParseWebOrigin("http://[::1]:8080", origin));
    EXPECT_EQ(origin, (WebOrigin{"http", "[::1]", 8080}));
    for (const char* bad : {"ftp://example.test/", "file:///etc/hostname", "http://user:secret@127.0.0.1/",
                            "http://127.0.0.1:80a/", "http://:80/", "http://[::1/", "http://127.0.0.1:999999/"})
        EXPECT_FALSE(ParseWebOrigin(bad, origin)) << bad;
}

TEST(WebRedirects, RedirectsNeverDowngradeOrCarryTheBodyAway)
{
    using enum RedirectVerdict;
    const struct
    {
        const char* from;
        const char* to;
        bool resendsBody;
        RedirectVerdict verdict;
    } cases[] = {
        {"https://site.test/a", "https://site.test/b", true, Follow},
        {"https://site.test/a", "https://cdn.site.test/b", false, FollowWithoutCredentials},
        {"https://site.test/a", "https://cdn.site.test/b", true, Refuse},
        {"https://site.test/a", "http://site.test/b", false, Refuse},
        {"https://127.0.0.1:8443/a", "http://127.0.0.1:8080/b", false, Refuse},
        {"http://127.0.0.1:47080/a", "http://127.0.0.1:47081/b", false, FollowWithoutCredentials},
        {"http://127.0.0.1:47080/a", "http://127.0.0.2:47080/b", true, Refuse},
        {"http://127.0.0.1:47080/a", "http://localhost:47080/b", false, FollowWithoutCredentials},
        {"http://127.0.0.1:47080/a", "http://site.test/b", false, Refuse},
        {"http://127.0.0.1:47080/a", "https://site.test/b", false, Refuse},
        {"http://127.0.0.1:47080/a", "http://127.999.9.9/b", false, Refuse},
        {"http://localhost/a", "http://localhost:80/b", true, Follow},
        {"http://site.test/a", "https://site.test/a", false, FollowWithoutCredentials},
        {"http://site.test/a", "http://mirror.test/a", false, FollowWithoutCredentials},
        {"http://site.test/a", "ftp://site.test/a", false, Refuse},
        {"https://site.test/a", "https://user:secret@site.test/a", false, Refuse},
    };
    for (const auto& c : cases)
    {
        const RedirectJudgement judgement = JudgeRedirect(c.from, c.to, c.resendsBody);
        EXPECT_EQ(judgement.verdict, c.verdict) << c.from << " -> " << c.to << (c.resendsBody ? " with body" : "");
        EXPECT_EQ(judgement.reason.empty(), c.verdict != Refuse) << c.from << " -> " << c.to;
    }
}
