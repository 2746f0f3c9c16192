/*
 * Downloads from a web server on the local machine, whose routes each test sets up first, so that
 * replies can be cut short, slowed down, redirected or sent over TLS. DownloadFile writes into the
 * fixture's temporary folder, where the tests compare the contents and list the names to catch
 * leftover files; FetchUrl returns the body itself, or an empty string on failure. The proxy and
 * the certificate authorities are settings shared by the whole process, so the fixture saves them
 * before a test and restores them afterwards.
 */
#include "core/Downloads.h"
#include "platform/WebTransfer.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/LocalWebServer.h"
#include "tests/support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Vornek;
using Testing::LocalWebServer;
using Testing::ScopedVariable;
using Testing::WebReply;

namespace
{
    class DownloadTest : public Testing::FileSystemTest
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in the base class only leaves the base class's function; the macro
            // makes this one return as well.
            ASSERT_NO_FATAL_FAILURE(FileSystemTest::SetUp());
            previousSettings = Platform::GetWebSettings();
        }
        void TearDown() override
        {
            Platform::SetWebSettings(previousSettings);
            FileSystemTest::TearDown();
        }

        // Every name in the temporary folder except the special folders.
        std::vector<std::string> Names()
        {
            // The order of a directory listing is unspecified, so the names are sorted before they
            // are compared.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
                if (entry.path().filename() != "special")
                    names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        }

        LocalWebServer server;
        Platform::WebSettings previousSettings;
    };

    // Since 7 and 256 share no factor, 256 bytes in a row hold every value once, zero included: 0,
    // 7, 14 and so on, with index 37 giving 259 % 256 = 3. Code that stops at a zero byte or
    // converts line ends would alter the body.
    std::string Bytes(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 % 256);
        return bytes;
    }

    // Derives from Object so that it can travel as the extra object of a download and come back to
    // Record.
    struct Progress : Object
    {
        std::vector<float> fractions;
        int cancelAfter = -1; // cancel at this call; -1 never
        bool cancelOnData = false;
    };

    // The cast is unchecked, so the extra object must be a Progress. The call is stored before it
    // is counted: with cancelAfter 0 the first call compares 1 <= 0 and cancels, with 2 the third
    // call would.
    bool Record(float fraction, std::shared_ptr<Object> extra)
    {
        auto& progress = static_cast<Progress&>(*extra);
        progress.fractions.push_back(fraction);
        if (progress.cancelOnData && fraction > 0.0f)
            return false;
        return progress.cancelAfter < 0 || static_cast<int>(progress.fractions.size()) <= progress.cancelAfter;
    }
}

TEST_F(DownloadTest, DownloadFileWritesTheWholeBody)
{
    const std::string body = Bytes(70000);
    server.Route("/file.bin", WebReply::Body(body));
    EXPECT_TRUE(DownloadFile(WString(server.Url("/file.bin")), Here("file.bin")));
    EXPECT_EQ(temp.Read("file.bin"), body);
    // The finished file is the sole name left, so nothing temporary stays beside it.
    EXPECT_EQ(Names(), (std::vector<std::string>{"file.bin"}));
}

TEST_F(DownloadTest, SpacesPlusesAndBackslashesAreRewritten)
{
    // The routes are spelled as the server receives them: a space becomes %20, a plus %2B, and a
    // backslash two forward slashes.
    server.Route("/a%20b%2Bc.png", WebReply::Body("png"));
    server.Route("/dir//x.txt", WebReply::Body("x"));
    EXPECT_TRUE(DownloadFile(WString(server.Url("/a b+c.png")), Here("a.png")));
    EXPECT_TRUE(DownloadFile(WString(server.Url("/dir\\x.txt")), Here("x.txt")));
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/a%20b%2Bc.png", "/dir//x.txt"}));
}

TEST_F(DownloadTest, FailedDownloadsLeaveTheDestinationAsItWas)
{
    // The reply stops after 1200 of 5000 bytes, so the download fails when part of the body has
    // already arrived.
    server.Route("/cut", WebReply::Body(Bytes(5000)).CutAfter(1200));
    server.Route("/error", WebReply::Body("server broke", 500));
    // A file that exists beforehand shows that a failure neither truncates nor replaces it.
    temp.Write("kept.bin", "old");
    for (const char* target : {"/cut", "/missing", "/error"})
    {
        EXPECT_FALSE(DownloadFile(WString(server.Url(target)), Here("kept.bin"))) << target;
        EXPECT_EQ(temp.Read("kept.bin"), "old") << target;
    }
    EXPECT_FALSE(DownloadFile(WString(server.Url("/missing")), Here("new.bin")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept.bin"})); // no partial or temporary file
    EXPECT_FALSE(DownloadFile(WString(server.Url("/cut")), Here("no/such/folder/f.bin")));
}

TEST_F(DownloadTest, RedirectsAreFollowedButBounded)
{
    // The chain covers a relative target, then an absolute one with another status code.
    server.Route("/start", WebReply::Redirect("/middle"));
    server.Route("/middle", WebReply::Redirect(server.Url("/end"), 301));
    server.Route("/end", WebReply::Body("arrived"));
    server.Route("/loop", WebReply::Redirect("/loop"));
    // A redirect that names no target counts as a failure, and its body is not handed out as the
    // result.
    server.Route("/nowhere", WebReply::Body("no location", 302));
    EXPECT_TRUE(DownloadFile(WString(server.Url("/start")), Here("end.txt")));
    EXPECT_EQ(temp.Read("end.txt"), "arrived");
    EXPECT_FALSE(DownloadFile(WString(server.Url("/loop")), Here("loop.txt")));
    // Eleven is the first request plus ten redirects.
    EXPECT_LE(server.CountRequests("/loop"), 11);
    EXPECT_FALSE(DownloadFile(WString(server.Url("/nowhere")), Here("nowhere.txt")));
    EXPECT_EQ(FetchUrl(server.Url("/nowhere")), "");
}

TEST_F(DownloadTest, RedirectsToOtherSchemesAreRefused)
{
    // A reply from a server must not make the download read a local file. FetchUrl refuses the
    // same scheme when asked directly.
    server.Route("/to-file", WebReply::Redirect("file:///etc/hostname"));
    EXPECT_FALSE(DownloadFile(WString(server.Url("/to-file")), Here("stolen.txt")));
    EXPECT_FALSE(temp.Exists("stolen.txt"));
    EXPECT_EQ(FetchUrl("file:///etc/hostname"), "");
}

TEST_F(DownloadTest, ProgressReachesTheCallbackWithTheExtraObject)
{
    // Four pieces with pauses between them give the callback a chance to see fractions between 0
    // and 1.
    server.Route("/slow", WebReply::Body(Bytes(4000)).InPieces(1000, std::chrono::milliseconds(30)));
    auto progress = std::make_shared<Progress>();
    EXPECT_TRUE(DownloadFile(WString(server.Url("/slow")), Here("slow.bin"), Record, progress));
    ASSERT_FALSE(progress->fractions.empty());
    EXPECT_EQ(progress->fractions.front(), 0.0f); // before the size is known
    EXPECT_EQ(progress->fractions.back(), 1.0f);
    // Equal neighbours are allowed, as the callback may be called again without new data; the
    // fraction just must not go back.
    for (std::size_t i = 1; i < progress->fractions.size(); ++i)
        EXPECT_GE(progress->fractions[i], progress->fractions[i - 1]);
    EXPECT_EQ(temp.Read("slow.bin").size(), 4000u);
}

TEST_F(DownloadTest, ACallbackThatReturnsFalseCancels)
{
    server.Route("/slow", WebReply::Body(Bytes(4000)).InPieces(1000, std::chrono::milliseconds(30)));
    temp.Write("target.bin", "old");
    auto atOnce = std::make_shared<Progress>();
    // Cancels on the very first call, so exactly one fraction is recorded.
    atOnce->cancelAfter = 0;
    EXPECT_FALSE(DownloadFile(WString(server.Url("/slow")), Here("target.bin"), Record, atOnce));
    EXPECT_EQ(atOnce->fractions.size(), 1u);
    auto midway = std::make_shared<Progress>();
    // Cancels on the first fraction above zero, when data has arrived and there is something to
    // discard. The old file must survive this too.
    midway->cancelOnData = true;
    EXPECT_FALSE(DownloadFile(WString(server.Url("/slow")), Here("target.bin"), Record, midway));
    EXPECT_EQ(temp.Read("target.bin"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"target.bin"}));
}

TEST_F(DownloadTest, FetchUrlGivesTheBodyOnlyWhenComplete)
{
    const std::string body = Bytes(3000);
    server.Route("/body", WebReply::Body(body));
    server.Route("/cut", WebReply::Body(body).CutAfter(100));
    server.Route("/slow", WebReply::Body(body).InPieces(700, std::chrono::milliseconds(20)));
    EXPECT_EQ(FetchUrl(server.Url("/body")), body);
    EXPECT_EQ(FetchUrl(server.Url("/slow")), body);
    // The 100 bytes that did arrive are dropped, so a caller never takes a partial body for a
    // whole one.
    EXPECT_EQ(FetchUrl(server.Url("/cut")), "");
    EXPECT_EQ(FetchUrl(server.Url("/missing")), "");
    EXPECT_EQ(FetchUrl("http://127.0.0.1:1/closed"), "");
    EXPECT_EQ(FetchUrl("not a url"), "");
}

TEST_F(DownloadTest, DownloadsRunOnWorkerThreads)
{
    server.Route("/a", WebReply::Body("first"));
    server.Route("/b", WebReply::Body("second"));
    bool a = false;
    bool b = false;
    // Each thread sets its own flag, and both are read only after the joins, so no lock is needed.
    std::thread first([&] { a = DownloadFile(WString(server.Url("/a")), Here("a.txt")); });
    std::thread second([&] { b = DownloadFile(WString(server.Url("/b")), Here("b.txt")); });
    first.join();
    second.join();
    EXPECT_TRUE(a && b);
    EXPECT_EQ(temp.Read("a.txt"), "first");
    EXPECT_EQ(temp.Read("b.txt"), "second");
}

TEST_F(DownloadTest, TheProxyIsOnlyWhatTheSettingsSay)
{
    server.Route("/direct", WebReply::Body("direct"));
    // Both spellings point to a port where nothing answers, so the fetch would fail if either were
    // used.
    const ScopedVariable environment("http_proxy", "http://127.0.0.1:1");
    const ScopedVariable upper("HTTP_PROXY", "http://127.0.0.1:1");
    EXPECT_EQ(FetchUrl(server.Url("/direct")), "direct"); // the environment is not consulted

    Platform::WebSettings settings = Platform::GetWebSettings();
    settings.proxy = "http://127.0.0.1:1"; // nothing listens there
    Platform::SetWebSettings(settings);
    EXPECT_EQ(FetchUrl(server.Url("/direct")), "direct"); // the local address bypasses it
    // With the exceptions emptied, even the local address goes through the proxy. The failure that
    // follows proves that the proxy setting is in use, which the success before it could not.
    settings.noProxy = "";
    Platform::SetWebSettings(settings);
    EXPECT_EQ(FetchUrl(server.Url("/direct")), ""); // through the unreachable proxy
}

TEST_F(DownloadTest, HttpsVerifiesTheServerAgainstTheTrustedAuthority)
{
    const Testing::TestCertificates certificates = Testing::MakeTestCertificates(temp.MakeFolder("certificates"));
    // An empty authority means that the certificates could not be made; the test then stops here
    // rather than failing later in the TLS checks.
    ASSERT_FALSE(certificates.authority.empty()) << "openssl could not make the test certificates";
    // A second server, with TLS, beside the fixture's plain one.
    LocalWebServer secure(certificates);
    secure.Route("/secret", WebReply::Body("over tls"));

    // The system's authorities do not know the test authority.
    EXPECT_EQ(FetchUrl(secure.Url("/secret")), "");
    Platform::WebSettings settings = Platform::GetWebSettings();
    // Only the trusted authority changes between the refused fetch above and the accepted one
    // below, so it alone explains the difference.
    settings.certificateAuthorities = certificates.authority;
    Platform::SetWebSettings(settings);
    EXPECT_EQ(FetchUrl(secure.Url("/secret")), "over tls");
    EXPECT_TRUE(DownloadFile(WString(secure.Url("/secret")), Here("secret.txt")));
    EXPECT_EQ(temp.Read("secret.txt"), "over tls");
    // The certificate names 127.0.0.1 only: the same server by another name is refused.
    EXPECT_EQ(FetchUrl("https://localhost:" + std::to_string(secure.Port()) + "/secret"), "");
}
