#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "core/WebCache.h"
#include "core/Stream.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/LocalWebServer.h"

#include <gtest/gtest.h>

using namespace Vornek;
using Testing::LocalWebServer;
using Testing::WebReply;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace
{
    class WebCacheTest : public Testing::FileSystemTest
    {
    protected:
        WString Url(const std::string& target) const { return WString(server.Url(target)); }
        WString Root() const { return Core::WebCacheRoot(); }

        LocalWebServer server;
    };
}

TEST_F(WebCacheTest, CacheFilesFollowTheUrl)
{
    EXPECT_EQ(Root(), Here("special/Data/Vornek/WebCache"));
    EXPECT_EQ(Core::WebCacheFile(u"http://host:8080/a/b.png?x=1"), Root() + u"/http/host:8080/a/b.png?x=1");
    EXPECT_EQ(Core::WebCacheFile(u"https://host/c"), Root() + u"/https/host/c");
    EXPECT_EQ(Core::WebCacheFile(u"ftp://host\\d\\e"), Root() + u"/ftp/host/d/e");
    EXPECT_EQ(Core::WebCacheFile(u"http://"), u"");
    EXPECT_EQ(Core::WebCacheFile(u"file:///etc/passwd"), u"");
    EXPECT_EQ(Core::WebCacheFile(u"/local/file"), u"");
}

TEST_F(WebCacheTest, NoUrlPlacesItsCopyOutsideTheCache)
{
    const WString root = Root() + u"/";
    for (const char16_t* url : {u"http://host/../../../../etc/passwd", u"http:///etc/passwd", u"https://../x",
                                u"http://h/a/..\\..\\..\\..\\x", u"ftp://h/./.././x", u"http://h//..//..//x"})
    {
        const WString file = Core::WebCacheFile(url);
        ASSERT_FALSE(file.empty()) << WString(url).ToUtf8String();
        EXPECT_TRUE(RealPath(file).StartsWith(root)) << file.ToUtf8String();
        EXPECT_EQ(file.Find(u"/../"), -1) << file.ToUtf8String();
    }
    EXPECT_EQ(Core::WebCacheFile(u"http://host/../x"), Root() + u"/http/host/%2E%2E/x");
}

TEST_F(WebCacheTest, AUrlIsDownloadedOnceAndThenServedFromTheCache)
{
    server.Route("/data.txt", WebReply::Body("first version"));
    auto stream = ReadFile(Url("/data.txt"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->path, Url("/data.txt")); // the URL, never the cache file
    EXPECT_EQ(stream->ReadString(), "first version");
    server.Route("/data.txt", WebReply::Body("second version"));
    EXPECT_EQ(LoadString(Url("/data.txt")), "first version");
    EXPECT_EQ(server.CountRequests("/data.txt"), 1);

    stream = ReadFile(Url("/data.txt"), Core::READFILE_DOWNLOAD_AGAIN);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->ReadString(), "second version");
    EXPECT_EQ(server.CountRequests("/data.txt"), 2);
    EXPECT_EQ(FileSize(Url("/data.txt")), 14u);
    EXPECT_GT(FileTime(Url("/data.txt")), 0u);
    EXPECT_EQ(server.CountRequests("/data.txt"), 2);
}

TEST_F(WebCacheTest, FileTypeOfAUrlDownloadsIt)
{
    server.Route("/here", WebReply::Body("x"));
    EXPECT_EQ(FileType(Url("/here")), 1);
    EXPECT_EQ(FileType(Url("/here")), 1);
    EXPECT_EQ(server.CountRequests("/here"), 1);
    EXPECT_EQ(FileType(Url("/gone")), 0);
    EXPECT_EQ(FileType(Core::WebCacheFile(Url("/gone"))), 0);
}

TEST_F(WebCacheTest, APartialOrFailedDownloadIsNeverServed)
{
    server.Route("/cut", WebReply::Body(std::string(4000, 'c')).CutAfter(1000));
    EXPECT_FALSE(ReadFile(Url("/cut")));
    EXPECT_EQ(LoadString(Url("/cut")), "");
    EXPECT_EQ(FileType(Core::WebCacheFile(Url("/cut"))), 0);
    EXPECT_EQ(LoadDir(ExtractDir(Core::WebCacheFile(Url("/cut")))).size(), 0u); // no temporary file left

    // A failed fresh download keeps the good copy it would have replaced.
    server.Route("/kept", WebReply::Body("good copy"));
    EXPECT_EQ(LoadString(Url("/kept")), "good copy");
    server.Route("/kept", WebReply::Body("broken copy").CutAfter(3));
    EXPECT_FALSE(ReadFile(Url("/kept"), Core::READFILE_DOWNLOAD_AGAIN));
    EXPECT_EQ(LoadString(Url("/kept")), "good copy");
}

TEST_F(WebCacheTest, ACacheFolderThatCannotBeMadeIsReported)
{
    temp.Write("special/Data/Vornek", "a file where the cache folder should be");
    server.Route("/x", WebReply::Body("x"));
    CaptureStdout();
    EXPECT_FALSE(ReadFile(Url("/x")));
    const std::string printed = GetCapturedStdout();
    EXPECT_NE(printed.find("Error: Failed to create directory \"" +
                           ExtractDir(Core::WebCacheFile(Url("/x"))).ToUtf8String() + "\"."),
              std::string::npos)
        << printed;
}

TEST_F(WebCacheTest, CopyFileFromAUrlDownloadsDirectly)
{
    server.Route("/asset.bin", WebReply::Body("asset"));
    EXPECT_TRUE(CopyFile(Url("/asset.bin"), u"asset.bin"));
    EXPECT_EQ(temp.Read("asset.bin"), "asset");
    EXPECT_EQ(FileType(Core::WebCacheFile(Url("/asset.bin"))), 0); // not through the cache
    EXPECT_FALSE(CopyFile(Url("/asset.bin"), Url("/other.bin")));
}

TEST_F(WebCacheTest, ClearWebCacheRemovesEveryCopy)
{
    server.Route("/a", WebReply::Body("a"));
    server.Route("/b/c", WebReply::Body("c"));
    EXPECT_EQ(LoadString(Url("/a")), "a");
    EXPECT_EQ(LoadString(Url("/b/c")), "c");
    EXPECT_EQ(FileType(Root()), 2);
    EXPECT_TRUE(ClearWebCache());
    EXPECT_EQ(FileType(Root()), 0);
    EXPECT_EQ(LoadString(Url("/a")), "a"); // downloaded again
    EXPECT_EQ(server.CountRequests("/a"), 2);
}
