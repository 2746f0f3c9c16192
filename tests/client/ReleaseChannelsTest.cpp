/*
 * Checks the query for the release channels against a test service, and the functions that judge
 * its reply. The query tests go through Queried, which runs the worker and waits for its result;
 * the others pass hand-made lists or JSON values straight to the functions. The service keeps a
 * misbehaviour until told otherwise, so a test that sets one must end it before it checks another
 * cause of failure.
 */
#include "ClientFixture.h"

#include "client/GetChannelsInfo.h"

using namespace Vornek;
using namespace Vornek::Client;
using DevService::Misbehaviour;

namespace
{
    class ReleaseChannels : public Testing::ClientFixture
    {
    protected:
        // The info starts out as a success with a stale channel, so a worker that leaves either in
        // place fails the tests: a failed query must reset both, and a good one must replace the
        // list instead of adding to it. The cast is unchecked and relies on the worker returning a
        // GetChannelsInfo.
        std::shared_ptr<GetChannelsInfo> Queried(const std::string& token)
        {
            auto info = std::make_shared<GetChannelsInfo>();
            info->token = token;
            info->success = true;
            info->versions.push_back({WString("stale"), 1});
            return std::static_pointer_cast<GetChannelsInfo>(ChannelsWorker(info));
        }

        // Keeps the given order and any repeated names, since the tests below depend on both.
        static std::vector<ChannelInfo> Channels(std::initializer_list<std::pair<const char*, uint64_t>> list)
        {
            std::vector<ChannelInfo> channels;
            for (const auto& [name, time] : list)
                channels.push_back({WString(name), time});
            return channels;
        }
    };
}

TEST_F(ReleaseChannels, TheQueryListsEveryChannelWithItsNewestTimeInReplyOrder)
{
    // The spaces and the ampersand must come through the reply unchanged.
    service->AddChannel("nightly & more", {}, 1760000000);
    const auto info = Queried(DemoToken());
    ASSERT_TRUE(info->success);
    ASSERT_EQ(info->versions.size(), 3u);
    EXPECT_EQ(info->versions[0].name, "beta");
    EXPECT_EQ(info->versions[0].time, 1751328000u);
    EXPECT_EQ(info->versions[1].name, "nightly & more");
    EXPECT_EQ(info->versions[2].name, "stable");
    EXPECT_EQ(info->versions[2].time, 1735689600u);
    const auto requests = service->RequestsFor("getversions");
    ASSERT_EQ(requests.size(), 1u);
    // The leading ampersand makes the match start at a whole parameter name, not at the tail of a
    // longer one.
    EXPECT_NE(requests[0].target.find("&clientversion=" + std::string(clientVersion)), std::string::npos);
}

TEST_F(ReleaseChannels, AnyReplyWithoutAResultsListFailsAndKeepsNoChannel)
{
    for (const Misbehaviour how : Testing::EveryMisbehaviour())
    {
        SCOPED_TRACE(Testing::MisbehaviourName(how));
        service->Misbehave("getversions", how);
        const auto info = Queried(DemoToken());
        EXPECT_FALSE(info->success);
        EXPECT_TRUE(info->versions.empty());
    }
    // Without this the last misbehaviour would still be active, and the two failures below would
    // prove nothing about the token or the refusal.
    service->BehaveAgain();
    // Put into the request unescaped, this token would add an action parameter of its own.
    const auto refused = Queried("not a token&action=listfiles");
    EXPECT_FALSE(refused->success) << "the service's error reply has no results";
    service->Refuse(true);
    EXPECT_FALSE(Queried(DemoToken())->success);
}

// Fractions are cut off, so 1735689600.9 counts as 1735689600. The largest time kept is
// 9223372036854775807, the signed 64-bit maximum, although the result is unsigned. A number
// written as text is not converted and counts as zero.
TEST_F(ReleaseChannels, ChannelTimesTakeAnyNumberInRangeAndCountOtherValuesAsZero)
{
    // A negative or oversized time would otherwise wrap to a time far in the future: always "newer".
    const std::pair<nlohmann::json, uint64_t> cases[] = {
        {1735689600, 1735689600u}, {9223372036854775807, 9223372036854775807u}, {1735689600.9, 1735689600u},
        {"1735689600", 0u},        {nullptr, 0u},                               {-5, 0u},
        {-1.5, 0u},                {1e30, 0u},                                  {18446744073709551615u, 0u},
    };
    for (const auto& [value, seconds] : cases)
        EXPECT_EQ(JsonSeconds(value), seconds) << value.dump();
}

// Only a strictly later time is an update: with stable listed at 100, an installed time of 100
// gives false and 99 gives true. A channel missing from the list gives nullopt, which is distinct
// from being current.
TEST_F(ReleaseChannels, TheInstalledChannelIsCurrentUntilTheServiceListsANewerTime)
{
    const auto channels = Channels({{"stable", 100}, {"beta", 200}});
    EXPECT_EQ(UpdateAvailable(channels, WString("stable"), 100), false);
    EXPECT_EQ(UpdateAvailable(channels, WString("stable"), 99), true);
    EXPECT_EQ(UpdateAvailable(channels, WString("beta"), 300), false);
    EXPECT_EQ(UpdateAvailable(channels, WString("Beta"), 0), std::nullopt) << "names compare with their case";
    EXPECT_EQ(UpdateAvailable(channels, WString(""), 0), std::nullopt);
    // With 3 installed, the first entry (1) would say no and the last (5) says yes.
    EXPECT_EQ(UpdateAvailable(Channels({{"x", 1}, {"x", 5}}), WString("x"), 3), true) << "the last entry decides";
}

// The result is an index into the list: "a" at positions 0 and 2 gives 2, an unknown name falls
// back to 0, and an empty list gives -1, which callers must not use as an index.
TEST_F(ReleaseChannels, TheListSelectsTheLastChannelOfThePreferredNameElseTheFirst)
{
    EXPECT_EQ(PreferredChannel(Channels({{"stable", 1}, {"beta", 2}}), WString("beta")), 1);
    EXPECT_EQ(PreferredChannel(Channels({{"stable", 1}, {"beta", 2}}), WString("nightly")), 0);
    EXPECT_EQ(PreferredChannel(Channels({{"a", 1}, {"b", 2}, {"a", 3}}), WString("a")), 2);
    EXPECT_EQ(PreferredChannel({}, WString("a")), -1);
}
