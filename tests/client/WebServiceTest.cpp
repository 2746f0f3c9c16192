/*
 * Drives the client's service calls against the fixture's `service`, which can be told to
 * misbehave, refuse connections or start a session elsewhere. The tests compare what a call
 * returns with the client's own state (session identifier, token, default channel) and with the
 * requests and sessions the service recorded. Session tests sign in first, because without a
 * session a check sends nothing. A session check runs on its own thread, so a test waits for that
 * thread before it collects the result or counts requests.
 */
#include "ClientFixture.h"

#include "client/AppInfo.h"
#include "client/CheckSessionIDInfo.h"
#include "client/ClientSettings.h"
#include "client/ServiceRequests.h"
#include "client/Sessions.h"
#include "core/SystemServices.h"

#include <regex>

using namespace Vornek;
using namespace Vornek::Client;
using DevService::Misbehaviour;

namespace
{
    class WebService : public Testing::ClientFixture
    {
    protected:
        // Signs the demo user in as far as the records go: a granted token and a started session.
        std::string SignedIn()
        {
            const std::string token = DemoToken();
            SetUserToken(token);
            // GoogleTest's fatal assertions compile only in functions returning void, so this one
            // is not fatal: a failed start is reported and the caller still gets the token.
            EXPECT_TRUE(StartSession(token));
            return token;
        }

        // Runs one session check through to its collection.
        bool CheckedAndTakenOver()
        {
            // Makes the last check look long past. Otherwise the three-second limit would hold
            // back a second check in the same test.
            lastSessionCheck = 0;
            CheckSession(Event(), nullptr);
            if (sessionCheckThread)
                sessionCheckThread->Wait();
            return CollectSessionCheck();
        }
    };

    bool IsSessionIdentifier(const std::string& text)
    {
        return std::regex_match(text, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    }
}

TEST_F(WebService, QueryValuesAreEscapedSoTheyCannotChangeTheQuery)
{
    siteAddress = "https://example.test";
    // An unescaped & or = would turn the first value into a second parameter. A space becomes %20,
    // not +, and é is escaped by its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(ServiceActionUrl("listfiles", {{"version", "beta&authtoken=stolen"}, {"authtoken", "a b+c/d?é"}}),
              "https://example.test/appdata/vornek/?action=listfiles&version=beta%26authtoken%3Dstolen"
              "&authtoken=a%20b%2Bc%2Fd%3F%C3%A9");
    EXPECT_EQ(ServiceActionUrl("getversions", {}), "https://example.test/appdata/vornek/?action=getversions");
}

TEST_F(WebService, ReplySucceedsOnlyOnTheBooleanTrue)
{
    // The string "true" and the number 1 must not pass for the boolean, and null or an array has
    // no member to look up, yet still gives false.
    const std::pair<nlohmann::json, bool> cases[] = {
        {{{"success", true}}, true},      {{{"success", false}}, false},  {{{"success", "true"}}, false},
        {{{"success", 1}}, false},         {nlohmann::json::object(), false}, {nullptr, false},
        {nlohmann::json::array({true}), false},
    };
    for (const auto& [reply, expected] : cases)
        EXPECT_EQ(ReplySucceeded(reply), expected) << reply.dump();
}

TEST_F(WebService, AppInfoJudgesTheClientVersion)
{
    struct Case
    {
        const char* what;
        nlohmann::json document;
        VersionVerdict verdict;
        std::string channel;
    };
    // An array gives a definite verdict even when empty; a missing list or one of another kind
    // gives Unknown. Entries count only as exact strings, so with "24" as the client's version
    // neither the number 24 nor " 24" supports it. The channel is read independently of the list
    // and stays empty unless it is a string.
    const Case cases[] = {
        {"listed among others", {{"appInfo", {{"defaultChannel", "stable"}, {"clientVersions", {"23", "24", "25"}}}}},
         VersionVerdict::Supported, "stable"},
        {"only numbers", {{"appInfo", {{"clientVersions", {23, 24}}}}}, VersionVerdict::Unsupported, ""},
        {"an empty list", {{"appInfo", {{"clientVersions", nlohmann::json::array()}}}}, VersionVerdict::Unsupported, ""},
        {"with blanks", {{"appInfo", {{"clientVersions", {" 24", "24 "}}}}}, VersionVerdict::Unsupported, ""},
        {"no list", {{"appInfo", {{"defaultChannel", "beta"}}}}, VersionVerdict::Unknown, "beta"},
        {"a list that is not an array", {{"appInfo", {{"clientVersions", "24"}}}}, VersionVerdict::Unknown, ""},
        {"a channel that is not a string", {{"appInfo", {{"defaultChannel", 3}, {"clientVersions", {"24"}}}}},
         VersionVerdict::Supported, ""},
        {"appInfo not an object", {{"appInfo", {"24"}}}, VersionVerdict::Unknown, ""},
        {"no document", nullptr, VersionVerdict::Unknown, ""},
    };
    for (const Case& c : cases)
    {
        String channel;
        EXPECT_EQ(JudgeAppInfo(c.document, "24", channel), c.verdict) << c.what;
        EXPECT_EQ(channel, c.channel) << c.what;
    }
}

TEST_F(WebService, VersionCheckAgainstTheService)
{
    EXPECT_EQ(CheckClientVersion(), VersionVerdict::Supported);
    EXPECT_EQ(defaultChannel, "stable");

    DevService::Options retired;
    retired.clientVersions = {"25", "26"};
    StartService(retired);
    EXPECT_EQ(CheckClientVersion(), VersionVerdict::Unsupported);

    // An unreadable reply says nothing about the version. Unsupported here would make an outage
    // look like a retired client.
    for (const Misbehaviour how : {Misbehaviour::HtmlErrorPage, Misbehaviour::NonObjectJson, Misbehaviour::ServerError,
                                   Misbehaviour::Truncated})
    {
        service->Misbehave("/appdata/vornek/appinfo.json", how);
        EXPECT_EQ(CheckClientVersion(), VersionVerdict::Unknown) << Testing::MisbehaviourName(how);
    }
    // Ends the last misbehaviour first, so the refused connection alone causes the verdict.
    service->BehaveAgain();
    service->Refuse(true);
    EXPECT_EQ(CheckClientVersion(), VersionVerdict::Unknown) << "refused connection";
}

TEST_F(WebService, VersionCheckSendsNothingWhenOffline)
{
    SetConnectionCheck([] { return false; });
    EXPECT_EQ(CheckClientVersion(), VersionVerdict::Unknown);
    // Unknown also comes from a failed request, so the empty list is what shows that none was
    // sent.
    EXPECT_TRUE(service->Requests().empty());
}

TEST_F(WebService, StartSessionMakesANewIdentifierThatTheServiceHolds)
{
    const std::string token = SignedIn();
    const String first = GetSessionId();
    EXPECT_TRUE(IsSessionIdentifier(first));
    EXPECT_EQ(service->SessionOf("demo"), first);
    EXPECT_TRUE(StartSession(token));
    EXPECT_NE(GetSessionId(), first);
    const auto sent = service->RequestsFor("startsession");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].target, "/appdata/vornek/?action=startsession&authtoken=" + token + "&sessionid=" +
                                  GetSessionId() + "&clientversion=24");
}

TEST_F(WebService, StartSessionThatFailsLeavesNoSessionToReportAsTakenOver)
{
    SetUserToken("not-a-granted-token");
    EXPECT_FALSE(StartSession("not-a-granted-token"));
    EXPECT_TRUE(GetSessionId().empty());
    EXPECT_FALSE(CheckedAndTakenOver());
    EXPECT_TRUE(service->RequestsFor("checksessionid").empty()) << "no session, nothing to check";

    const std::string token = DemoToken();
    SetUserToken(token);
    for (const Misbehaviour how : {Misbehaviour::HtmlErrorPage, Misbehaviour::NonObjectJson, Misbehaviour::ServerError,
                                   Misbehaviour::Truncated})
    {
        service->Misbehave("startsession", how);
        EXPECT_FALSE(StartSession(token)) << Testing::MisbehaviourName(how);
        EXPECT_TRUE(GetSessionId().empty()) << Testing::MisbehaviourName(how);
    }
}

TEST_F(WebService, SessionTakenOverByAnotherComputerIsReported)
{
    const std::string token = SignedIn();
    EXPECT_FALSE(CheckedAndTakenOver()) << "our own session is valid";
    service->StartSessionElsewhere(token);
    EXPECT_TRUE(CheckedAndTakenOver());
    // Collecting the takeover cleared the identifier, which is why EndSession returns false
    // without a request.
    EXPECT_TRUE(GetSessionId().empty());
    EXPECT_FALSE(EndSession()) << "nothing is left to end";
    EXPECT_TRUE(service->RequestsFor("endsession").empty());
}

TEST_F(WebService, SessionCheckWithoutAReplyChangesNothing)
{
    SignedIn();
    const String session = GetSessionId();
    // No answer is not a takeover: the session must outlive an outage, identifier and all.
    for (const Misbehaviour how : {Misbehaviour::HtmlErrorPage, Misbehaviour::NonObjectJson, Misbehaviour::ServerError,
                                   Misbehaviour::Truncated})
    {
        service->Misbehave("checksessionid", how);
        EXPECT_FALSE(CheckedAndTakenOver()) << Testing::MisbehaviourName(how);
        EXPECT_EQ(GetSessionId(), session);
    }
    service->BehaveAgain();
    service->Refuse(true);
    EXPECT_FALSE(CheckedAndTakenOver()) << "refused connection";
    EXPECT_EQ(GetSessionId(), session);
}

TEST_F(WebService, SessionCheckRunsAtMostOncePerThreeSeconds)
{
    SignedIn();
    // lastSessionCheck is left alone here, so only the first round may send a request, provided
    // all ten end within three seconds of it.
    for (int i = 0; i < 10; ++i)
    {
        CheckSession(Event(), nullptr);
        if (sessionCheckThread)
            sessionCheckThread->Wait();
        CollectSessionCheck();
    }
    EXPECT_EQ(service->RequestsFor("checksessionid").size(), 1u);
    // Moves the last check back instead of sleeping. The gap may be exactly 3000 ms, which must
    // already allow a new check.
    lastSessionCheck = Millisecs() - 3000;
    CheckSession(Event(), nullptr);
    ASSERT_TRUE(sessionCheckThread);
    sessionCheckThread->Wait();
    EXPECT_EQ(service->RequestsFor("checksessionid").size(), 2u);
}

TEST_F(WebService, CheckOfASessionThatEndedMeanwhileIsIgnored)
{
    const std::string token = SignedIn();
    service->StartSessionElsewhere(token);
    // The steps of CheckedAndTakenOver are written out because the sign-out has to fall between
    // the wait and the collection.
    lastSessionCheck = 0;
    CheckSession(Event(), nullptr);
    ASSERT_TRUE(sessionCheckThread);
    sessionCheckThread->Wait();
    // The user signed out and in again before the check was collected.
    SignOutRecords();
    SignedIn();
    // The finished check found the old session taken over. Applied to the new one, it would
    // wrongly clear a valid identifier.
    EXPECT_FALSE(CollectSessionCheck());
    EXPECT_FALSE(GetSessionId().empty());
}

TEST_F(WebService, SignOutEndsTheSessionWithItsDurationAndForgetsTheToken)
{
    const std::string token = SignedIn();
    const String session = GetSessionId();
    // The duration is taken at some moment during sign-out, so these two readings enclose it: with
    // 120 before and 135 after, 120 to 135 is accepted.
    const uint64_t before = Millisecs() - startTime;
    SignOutRecords();
    const uint64_t after = Millisecs() - startTime;
    const auto ended = service->RequestsFor("endsession");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_NE(ended[0].target.find("&sessionid=" + session + "&duration="), std::string::npos);
    ASSERT_EQ(service->EndedSessionDurations().size(), 1u);
    EXPECT_GE(service->EndedSessionDurations()[0], static_cast<long long>(before));
    EXPECT_LE(service->EndedSessionDurations()[0], static_cast<long long>(after));
    EXPECT_TRUE(service->SessionOf("demo").empty());
    EXPECT_FALSE(GetUserToken());
    EXPECT_TRUE(GetSessionId().empty());

    LoadUserRecord();
    EXPECT_FALSE(GetUserToken()) << "the file forgot it too";
    SignOutRecords();
    EXPECT_EQ(service->RequestsFor("endsession").size(), 1u) << "a second sign-out sends nothing";
    EXPECT_FALSE(printed->Contains(token));
}

TEST_F(WebService, EndSessionWithoutAReplyStillEndsItHere)
{
    SignedIn();
    service->Misbehave("endsession", Misbehaviour::ServerError);
    EXPECT_FALSE(EndSession());
    EXPECT_TRUE(GetSessionId().empty());
}

// A separate suite name, so that GoogleTest's filter can select or skip this slow test on its own.
class WebServiceTimeoutSlow : public Testing::ClientFixture
{
};

TEST_F(WebServiceTimeoutSlow, RequestsOnTheMainThreadGiveUpAtTheirTimeLimit)
{
    service->Misbehave("*", Misbehaviour::Slow);
    serviceTimeoutSeconds = 1;
    const uint64_t start = Millisecs();
    EXPECT_EQ(CheckClientVersion(), VersionVerdict::Unknown);
    EXPECT_TRUE(ServiceRequest("getversions", {}).is_null());
    // Two requests of one second each take about 2000 ms, which leaves a second to spare.
    EXPECT_LT(Millisecs() - start, 3000u) << "each request waits one second at most";
}
