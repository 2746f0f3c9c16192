// Redirects as web requests meet them, against listeners on loopback addresses: which are followed, what the next
// request carries, and what never leaves for another listener.

#include "core/Downloads.h"
#include "platform/WebRedirects.h"
#include "platform/WebTransfer.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/LocalWebServer.h"

#include <gtest/gtest.h>

using namespace Vornek;
using Testing::LocalWebServer;
using Testing::WebReply;

namespace
{
    const std::string password = "pass-7f3e-never-elsewhere";
    const std::string bearer = "Authorization: Bearer token-4c1d-never-elsewhere";
    const std::string form = "username=demo&password=" + password;

    class WebRedirect : public Testing::FileSystemTest
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(FileSystemTest::SetUp());
            previousSettings = Platform::GetWebSettings();
        }
        void TearDown() override
        {
            Platform::SetWebSettings(previousSettings);
            FileSystemTest::TearDown();
        }

        // Whether a listener ever saw the password or the bearer token, in a head or a body.
        static bool SawSecrets(const LocalWebServer& listener)
        {
            for (const Testing::ReceivedRequest& request : listener.Received())
                for (const std::string* part : {&request.head, &request.body})
                    if (part->find(password) != std::string::npos || part->find("never-elsewhere") != std::string::npos)
                        return true;
            return false;
        }

        static Platform::WebRequest SignInForm(const std::string& url)
        {
            Platform::WebRequest request;
            request.url = url;
            request.post = true;
            request.postFields = form;
            request.headers.push_back(bearer);
            request.followRedirects = true;
            return request;
        }

        Platform::WebSettings previousSettings;
    };
}

TEST_F(WebRedirect, AFormIsNeverResentToAnotherListener)
{
    LocalWebServer site;
    LocalWebServer otherPort;
    LocalWebServer otherAddress("127.0.0.2");
    const struct
    {
        int status;
        // 301 and 302 go on as a GET without the body; 307 and 308 would resend it, so they are refused.
        bool followed;
    } redirects[] = {{301, true}, {302, true}, {307, false}, {308, false}};
    for (LocalWebServer* second : {&otherPort, &otherAddress})
    {
        second->Route("/landing", WebReply::Body("landed"));
        for (const auto& redirect : redirects)
        {
            const std::string from = "/form-" + std::to_string(redirect.status);
            site.Route(from, WebReply::Redirect(second->Url("/landing"), redirect.status));
            const std::size_t before = second->Received().size();
            const Platform::WebResponse response = Platform::SendWebRequest(SignInForm(site.Url(from)));
            const std::string where = std::to_string(redirect.status) + " to " + second->Url("/landing");
            const auto received = second->Received();
            if (redirect.followed)
            {
                EXPECT_TRUE(response.transferred) << where;
                EXPECT_EQ(response.body, "landed") << where;
                ASSERT_EQ(received.size(), before + 1) << where;
                EXPECT_EQ(received.back().method, "GET") << where;
                EXPECT_TRUE(received.back().body.empty()) << where;
            }
            else
            {
                EXPECT_FALSE(response.transferred) << where;
                EXPECT_NE(response.failure.find("body"), std::string::npos) << where << ": " << response.failure;
                EXPECT_EQ(received.size(), before) << where;
            }
            EXPECT_FALSE(SawSecrets(*second)) << where;
        }
    }
    // The site itself got the form each time.
    for (const Testing::ReceivedRequest& request : site.Received())
        EXPECT_EQ(request.body, form);
}

TEST_F(WebRedirect, WithinItsOwnOriginARequestIsRepeatedWhole)
{
    LocalWebServer site;
    site.Route("/old", WebReply::Redirect("/new", 307));
    site.Route("/new", WebReply::Body("moved form"));
    const Platform::WebResponse response = Platform::SendWebRequest(SignInForm(site.Url("/old")));
    EXPECT_EQ(response.body, "moved form");
    const auto received = site.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].method, "POST");
    EXPECT_EQ(received[1].body, received[0].body);
    EXPECT_NE(received[1].head.find("never-elsewhere"), std::string::npos) << "credentials stay within the origin";
}

TEST_F(WebRedirect, ARequestThatFollowsNoRedirectGetsTheRedirectAsItsReply)
{
    LocalWebServer site, second;
    site.Route("/token", WebReply::Redirect(second.Url("/token"), 307));
    Platform::WebRequest request = SignInForm(site.Url("/token"));
    request.followRedirects = false;
    const Platform::WebResponse response = Platform::SendWebRequest(request);
    EXPECT_TRUE(response.transferred);
    EXPECT_EQ(response.status, 307);
    EXPECT_TRUE(second.Received().empty());
}

TEST_F(WebRedirect, DownloadsFollowRedirectsAcrossLoopbackListenersWithoutTheRedirectsBody)
{
    LocalWebServer site, otherAddress("127.0.0.2");
    site.Route("/file", WebReply::Redirect(otherAddress.Url("/file"), 302));
    otherAddress.Route("/file", WebReply::Body("the file"));
    EXPECT_TRUE(DownloadFile(WString(site.Url("/file")), Here("file.txt")));
    EXPECT_EQ(temp.Read("file.txt"), "the file") << "the redirect's own body (\"moved\") is not part of the file";
    EXPECT_EQ(FetchUrl(site.Url("/file")), "the file");
}

TEST_F(WebRedirect, HttpsNeverFollowsARedirectToPlainHttp)
{
    const Testing::TestCertificates certificates = Testing::MakeTestCertificates(temp.MakeFolder("certificates"));
    ASSERT_FALSE(certificates.authority.empty()) << "openssl could not make the test certificates";
    Platform::WebSettings settings = Platform::GetWebSettings();
    settings.certificateAuthorities = certificates.authority;
    Platform::SetWebSettings(settings);
    LocalWebServer secure(certificates), plain;
    plain.Route("/clear", WebReply::Body("in the clear"));
    secure.Route("/inside", WebReply::Body("still secure"));
    for (const int status : {301, 302, 307, 308})
    {
        const std::string down = "/down-" + std::to_string(status), across = "/across-" + std::to_string(status);
        secure.Route(down, WebReply::Redirect(plain.Url("/clear"), status));
        secure.Route(across, WebReply::Redirect("/inside", status));
        EXPECT_EQ(FetchUrl(secure.Url(down)), "") << status;
        EXPECT_FALSE(DownloadFile(WString(secure.Url(down)), Here("clear.txt"))) << status;
        Platform::WebRequest request = SignInForm(secure.Url(down));
        request.post = false;
        const Platform::WebResponse response = Platform::SendWebRequest(request);
        EXPECT_FALSE(response.transferred) << status;
        EXPECT_NE(response.failure.find("https to plain http"), std::string::npos) << response.failure;
        EXPECT_EQ(FetchUrl(secure.Url(across)), "still secure") << status;
    }
    EXPECT_TRUE(plain.Received().empty());
}
