/*
 * Exercises the client's token request and its authorised reads against local servers, and checks
 * both the results and the requests those servers recorded. A test usually obtains a token, spends
 * it on a profile or catalogue request and compares what was sent. Failures surface as an empty
 * token, a null or a reply that is not an object, with messages in the printed log or on stderr.
 * The site address, the client id and the web settings are shared state, so tests that change them
 * do so before the calls that depend on them.
 */
#include "ClientFixture.h"

#include "client/CommunityClient.h"
#include "tests/support/LocalWebServer.h"

using namespace Vornek;
using namespace Vornek::Client;
using DevService::Misbehaviour;

namespace
{
    class CommunityClient : public Testing::ClientFixture
    {
    };

    // The path as the server sees it, with the /community prefix. CommunityGet takes shorter
    // paths: "/core/me" arrives as "/community/api/core/me".
    const char* const tokenPath = "/community/oauth/token/";
}

TEST_F(CommunityClient, DemoAccountIsGrantedATokenThatReadsItsProfile)
{
    const String token = CommunityRequestToken(u"demo", u"vornek-demo", "profile");
    // Fatal on purpose, since the profile request below is made with this token.
    ASSERT_EQ(token.size(), 40u);
    const nlohmann::json profile = CommunityGet("/core/me", token, "");
    ASSERT_TRUE(profile.is_object());
    EXPECT_EQ(profile["id"], 1001);
    EXPECT_EQ(profile["name"], "Demo User");
    EXPECT_EQ(profile["primaryGroup"]["id"], 3);
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    // Compares the whole body, so the order of the fields counts as well as their values, and an
    // added field fails here.
    EXPECT_EQ(requests[0].body, "username=demo&password=vornek-demo&client_id=" + oauthClientId +
                                    "&grant_type=password&scope=profile");
    EXPECT_EQ(requests[1].target, "/community/api/core/me") << "no \"?\" without a query";
    EXPECT_EQ(requests[1].authorization, "Bearer " + token);
}

TEST_F(CommunityClient, NamesAndPasswordsAreSentWholeAndEscaped)
{
    // The name and password contain &, = and +, which in a form would end a field, split it or
    // decode to a space if they were sent raw.
    const String token = CommunityRequestToken(u"Zoë & Co", u"pä ss+wörd&=", "profile");
    EXPECT_FALSE(token.empty()) << "the service decoded the same name and password";
    const auto sent = service->RequestsFor(tokenPath);
    ASSERT_EQ(sent.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The letter ë is the UTF-8 bytes C3 AB and becomes %C3%AB, and a space becomes %20, not a
    // plus sign.
    EXPECT_EQ(sent[0].body.rfind("username=Zo%C3%AB%20%26%20Co&password=p%C3%A4%20ss%2Bw%C3%B6rd%26%3D&", 0), 0u)
        << sent[0].body;

    EXPECT_TRUE(CommunityRequestToken(u" demo", u"vornek-demo", "profile").empty()) << "names are not trimmed here";
    EXPECT_TRUE(CommunityRequestToken(u"demo", u"", "profile").empty());
    // The second ampersand directly after the equals sign shows that the field is present with an
    // empty value.
    EXPECT_NE(service->RequestsFor(tokenPath).back().body.find("&password=&"), std::string::npos)
        << "an empty password is still sent";
}

TEST_F(CommunityClient, RefusedGrantsGiveNoToken)
{
    EXPECT_TRUE(CommunityRequestToken(u"demo", u"wrong", "profile").empty());
    // The name and password stay correct, so this refusal comes from the client id alone.
    communityClientId = "00000000000000000000000000000000";
    EXPECT_TRUE(CommunityRequestToken(u"demo", u"vornek-demo", "profile").empty()) << "unknown client";
}

TEST_F(CommunityClient, MisbehavingTokenServiceGivesNoToken)
{
    // The credentials are the ones that earn a token elsewhere, so an empty result is due to the
    // damaged reply.
    for (const Misbehaviour how : {Misbehaviour::HtmlErrorPage, Misbehaviour::NonObjectJson, Misbehaviour::ServerError,
                                   Misbehaviour::Truncated})
    {
        service->Misbehave(tokenPath, how);
        EXPECT_TRUE(CommunityRequestToken(u"demo", u"vornek-demo", "profile").empty())
            << Testing::MisbehaviourName(how);
    }
    // Ends the damaged replies before connections are refused, so the last check sees a failed
    // connection and not a bad reply.
    service->BehaveAgain();
    service->Refuse(true);
    // The transfer error goes to stderr, not to the printed log. Capturing must begin before the
    // call, and reading the text ends it.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CommunityRequestToken(u"demo", u"vornek-demo", "profile").empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("curl_easy_perform() failed: "), std::string::npos);
}

TEST_F(CommunityClient, RejectedTokenPrintsTheSitesMessageAndGivesNull)
{
    EXPECT_TRUE(CommunityGet("/core/me", "not-a-token", "").is_null());
    EXPECT_TRUE(printed->Contains("Error: INVALID_ACCESS_TOKEN"));
    EXPECT_FALSE(printed->Contains("not-a-token")) << "the token is never printed";
}

TEST_F(CommunityClient, MisbehavingProfileRepliesGiveNoObject)
{
    // Fetched once before the loop, so each bad reply belongs to the profile request.
    const String token = DemoToken();
    for (const Misbehaviour how : {Misbehaviour::HtmlErrorPage, Misbehaviour::NonObjectJson, Misbehaviour::ServerError,
                                   Misbehaviour::Truncated})
    {
        service->Misbehave("/community/api/core/me", how);
        // Without this, the message printed in the ServerError round would still be found in the
        // Truncated round that follows.
        printed->lines.clear();
        EXPECT_FALSE(CommunityGet("/core/me", token, "").is_object()) << Testing::MisbehaviourName(how);
        // Compares two booleans, so it checks both that a server error prints its message and that
        // the other three kinds print none.
        EXPECT_EQ(printed->Contains("Error: "), how == Misbehaviour::ServerError)
            << Testing::MisbehaviourName(how) << ": only a reply with a message prints it";
    }
}

TEST_F(CommunityClient, DownloadsCatalogueListsTheModsWithTheirFiles)
{
    // The query is already part of the path and the last argument is empty, so the target must
    // arrive with nothing added.
    const nlohmann::json catalogue = CommunityGet("/downloads/files?sortBy=updated&sortDir=desc", DemoToken(), "");
    ASSERT_TRUE(catalogue["results"].is_array());
    ASSERT_EQ(catalogue["results"].size(), 3u);
    for (const nlohmann::json& mod : catalogue["results"])
    {
        EXPECT_TRUE(mod["id"].is_number_integer());
        EXPECT_TRUE(mod["title"].is_string());
        EXPECT_TRUE(mod["primaryScreenshot"]["url"].is_string());
        EXPECT_TRUE(mod["files"][0]["url"].is_string());
    }
    // The token request was made first, so the last recorded request is the catalogue's.
    EXPECT_EQ(service->Requests().back().target, "/community/api/downloads/files?sortBy=updated&sortDir=desc");
}

TEST_F(CommunityClient, SignsInOverHttpsWithATrustedAuthorityOnly)
{
    const Testing::TestCertificates certificates = Testing::MakeTestCertificates(temp.MakeFolder("certificates"));
    ASSERT_FALSE(certificates.authority.empty()) << "openssl could not make the test certificates";
    DevService::Options secure;
    secure.certificate = certificates.certificate;
    secure.key = certificates.key;
    StartService(secure);
    ASSERT_EQ(siteAddress.rfind("https://127.0.0.1:", 0), 0u);
    // The restarted service has a new https address, and the client has to be pointed at it before
    // the next call.
    CommunityInit(siteAddress + "/community/", oauthClientId);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(CommunityRequestToken(u"demo", u"vornek-demo", "profile").empty()) << "an unknown authority";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("curl_easy_perform() failed"), std::string::npos);
    // The TLS handshake fails before any HTTP is sent, so the service has recorded nothing and the
    // password has not left the client.
    EXPECT_TRUE(service->Requests().empty());

    // Starts from the current settings and changes just the authority, so the same request as
    // above now differs in trust alone.
    Platform::WebSettings trusting = Platform::GetWebSettings();
    trusting.certificateAuthorities = certificates.authority;
    Platform::SetWebSettings(trusting);
    const String token = CommunityRequestToken(u"demo", u"vornek-demo", "profile");
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(CommunityGet("/core/me", token, "")["id"], 1001);
}

TEST_F(CommunityClient, TheSignInFollowsNoRedirectSoThePasswordReachesNoOtherListener)
{
    // The site answers the token and profile requests with redirects to another port and another loopback address.
    Testing::LocalWebServer site, otherPort, otherAddress("127.0.0.2");
    const String clientId = oauthClientId;
    SetCommunitySite(site.Url("/community/"), clientId);
    for (Testing::LocalWebServer* second : {&otherPort, &otherAddress})
    {
        // These replies would be accepted as a token and a profile, so a client that followed the
        // redirect would return something and fail the checks below.
        second->Route("/token", Testing::WebReply::Body(R"({"access_token": "granted elsewhere"})"));
        second->Route("/me", Testing::WebReply::Body(R"({"id": 1001})"));
        // When followed, 307 and 308 repeat the method and body, which would carry the password
        // along, while 301 and 302 usually turn a POST into a GET.
        for (const int status : {301, 302, 307, 308})
        {
            site.Route(tokenPath, Testing::WebReply::Redirect(second->Url("/token"), status));
            site.Route("/community/api/core/me", Testing::WebReply::Redirect(second->Url("/me"), status));
            const std::string where = std::to_string(status) + " to " + second->Url("");
            EXPECT_TRUE(CommunityRequestToken(u"demo", u"pass-9b2a-secret", "profile").empty()) << where;
            EXPECT_TRUE(CommunityGet("/core/me", "token-9b2a-secret", "").is_null()) << where;
            EXPECT_TRUE(second->Received().empty()) << where;
        }
    }
    const auto atSite = site.Received();
    // Two listeners, four statuses and two requests each give 2 * 4 * 2 = 16.
    ASSERT_EQ(atSite.size(), 16u);
    EXPECT_NE(atSite[0].body.find("&password=pass-9b2a-secret&"), std::string::npos) << "the site itself got the form";
}
