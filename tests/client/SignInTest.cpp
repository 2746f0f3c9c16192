/*
 * Runs the sign-in thread against the local service and checks what it leaves in the login info,
 * the user record and the session. Attempt is the common path: it fills in the credentials, runs
 * the thread to its end and returns the info with its message, token and profile. An empty message
 * means success. The failure tests make one step of the exchange go wrong at a time and look for
 * that step's own message.
 */
#include "ClientFixture.h"

#include "client/ClientSettings.h"
#include "client/LoginInfo.h"
#include "client/SignIn.h"

using namespace Vornek;
using namespace Vornek::Client;
using DevService::Misbehaviour;

namespace
{
    class SignIn : public Testing::ClientFixture
    {
    protected:
        // Waits for the thread, so the tests need no event loop and may read the result at once.
        // The cast gives null if the thread returned anything else.
        std::shared_ptr<Hub::LoginInfo> Attempt(const WString& name, const WString& password, const String& token = {})
        {
            auto info = std::make_shared<Hub::LoginInfo>();
            info->username = name;
            info->password = password;
            info->token = token;
            const auto thread = CreateThread(Hub::SignInThread, info, true);
            thread->Wait();
            return std::dynamic_pointer_cast<Hub::LoginInfo>(thread->GetResult());
        }
    };
}

TEST_F(SignIn, DemoAccountSignsInWithItsProfileAndASession)
{
    // The blanks and the tab around the name must be stripped for this to succeed; the next test
    // shows that a password keeps its own.
    const auto info = Attempt(u"  demo\t", u"vornek-demo");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->message.empty()) << info->message.ToUtf8String();
    EXPECT_FALSE(info->token.empty());
    EXPECT_EQ(info->profile["name"], "Demo User");
    EXPECT_EQ(CopyUserRecord()["id"], 1001);
    EXPECT_EQ(CopyUserRecord()["group"], 3);
    EXPECT_EQ(service->SessionOf("demo"), GetSessionId());
    // Needed beside the comparison above, which two empty ids would pass as well.
    EXPECT_FALSE(GetSessionId().empty());
    EXPECT_FALSE(printed->Contains(info->token));
}

TEST_F(SignIn, PasswordIsSentAsTypedWithItsBlanks)
{
    const auto info = Attempt(u"demo", u" vornek-demo ");
    EXPECT_EQ(info->message, WString(u"Authentication failed."));
    const auto sent = service->RequestsFor("/community/oauth/token/");
    ASSERT_EQ(sent.size(), 1u);
    // The ampersands on both sides pin down the whole value, with each outer blank sent as %20.
    EXPECT_NE(sent[0].body.find("&password=%20vornek-demo%20&"), std::string::npos) << sent[0].body;
}

TEST_F(SignIn, StoredTokenIsUsedWithoutAskingForANewOne)
{
    const String token = DemoToken();
    // Name and password stay empty, so only the stored token can have signed the user in.
    const auto info = Attempt(u"", u"", token);
    EXPECT_TRUE(info->message.empty());
    EXPECT_EQ(info->token, token);
    EXPECT_TRUE(service->RequestsFor("/community/oauth/token/").empty());
}

TEST_F(SignIn, StoredTokenTheSiteRejectsIsForgotten)
{
    SetUserToken("expired-token");
    SaveUserRecord();
    const auto info = Attempt(u"", u"", "expired-token");
    EXPECT_EQ(info->message, WString(u"Failed to retrieve user info."));
    EXPECT_FALSE(GetUserToken());
    // Loading again replaces the record in memory, so the second check covers what was saved and
    // not just what was running.
    LoadUserRecord();
    EXPECT_FALSE(GetUserToken()) << "forgotten in the file as well";
    EXPECT_FALSE(printed->Contains("expired-token"));
}

TEST_F(SignIn, EveryFailureHasItsMessage)
{
    struct Case
    {
        const char* what;
        std::string misbehaving;
        Misbehaviour how;
        const char16_t* message;
    };
    std::vector<Case> cases;
    // Four kinds of bad answer for each of three steps make twelve cases. The message depends on
    // the step that failed and not on how it failed.
    for (const Misbehaviour how : {Misbehaviour::HtmlErrorPage, Misbehaviour::NonObjectJson, Misbehaviour::ServerError,
                                   Misbehaviour::Truncated})
    {
        cases.push_back({"token service", "/community/oauth/token/", how, u"Authentication failed."});
        cases.push_back({"profile", "/community/api/core/me", how, u"Failed to retrieve user info."});
        cases.push_back({"session start", "startsession", how, u"Failed to start a session."});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + " answering with " + Testing::MisbehaviourName(c.how));
        // Clears the previous case's fault first, so that only one step fails at a time and those
        // before it succeed.
        service->BehaveAgain();
        service->Misbehave(c.misbehaving, c.how);
        // Starts without a session, so an id found after the attempt could only come from the
        // failed sign-in.
        SetSessionId(String());
        const auto info = Attempt(u"demo", u"vornek-demo");
        EXPECT_EQ(info->message, WString(c.message));
        EXPECT_TRUE(GetSessionId().empty()) << "no session after a failed sign-in";
    }
    service->BehaveAgain();
    EXPECT_EQ(Attempt(u"demo", u"wrong")->message, WString(u"Authentication failed."));
    // A service that refuses fails at the first step, so the user sees the same message as for a
    // wrong password.
    service->Refuse(true);
    EXPECT_EQ(Attempt(u"demo", u"vornek-demo")->message, WString(u"Authentication failed."));
}

TEST_F(SignIn, NoConnectionSendsNothing)
{
    // The service is running, so it is this answer alone that stops the attempt before the first
    // request.
    SetConnectionCheck([] { return false; });
    EXPECT_EQ(Attempt(u"demo", u"vornek-demo")->message, WString(u"No Internet connection."));
    EXPECT_TRUE(service->Requests().empty());
}
