/*
 * Calls the file, desktop and download bindings from Lua scripts, with a temporary folder for
 * files, a handler in place of the file requesters and a local web server for downloads. The
 * scripts return text, which the tests compare with what reached the disk or the handler.
 */
#include "core/Desktop.h"
#include "core/Downloads.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "platform/Requesters.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/LuaHarness.h"
#include "tests/support/LocalWebServer.h"

#include <gtest/gtest.h>

using namespace Vornek;
using Testing::WebReply;

namespace
{
    class DesktopLuaTest : public Testing::FileSystemTest
    {
    protected:
        void SetUp() override
        {
            // An ASSERT in the base SetUp only leaves that function, so this macro is needed to
            // stop here as well.
            ASSERT_NO_FATAL_FAILURE(FileSystemTest::SetUp());
            lua.open_libraries();
            Core::BindFileFunctions(&lua);
            Core::BindDesktopFunctions(&lua);
            Core::BindDownloads(&lua);
        }
        void TearDown() override
        {
            // The handler may refer to a test's local variables, which are gone by now.
            Platform::SetRequesterHandler({});
            FileSystemTest::TearDown();
        }

        // The script has to return a string, so other values go through tostring first.
        std::string Run(const std::string& code) { return lua.script(code, "test").get<std::string>(); }

        sol::state lua;
        Testing::LocalWebServer server;
    };
}

TEST_F(DesktopLuaTest, CommandFromAScript)
{
    EXPECT_EQ(Run("return tostring(Command('exit 4'))"), "4");
    // A stream handed back from another global receives the output.
    EXPECT_EQ(Run("local s = OpenFile('out.txt') return tostring(Command('printf captured', s))"), "0");
    // The script's local stream is garbage by now; collecting it closes the file, so its content
    // is on disk before it is read.
    lua.collect_garbage();
    // The output is followed by a zero byte: eight letters and the terminator make nine.
    EXPECT_EQ(temp.Read("out.txt"), std::string("captured\0", 9));
}

TEST_F(DesktopLuaTest, RequestersFromAScript)
{
    std::vector<Platform::RequesterRequest> requests;
    Platform::SetRequesterHandler([&requests](const Platform::RequesterRequest& request) {
        requests.push_back(request);
        Platform::RequesterAnswer answer;
        answer.chosen = true;
        answer.path = "/chosen/file";
        answer.filter = 0;
        return answer;
    });
    // The chosen path has no extension, so the chosen filter's is added: filter 0 of 'Text:txt'
    // gives ".txt". A folder path comes back unchanged.
    EXPECT_EQ(Run("return RequestFile('Open', '', 'Text:txt')"), "/chosen/file.txt");
    EXPECT_EQ(Run("return RequestFile('Save', '/w/name', 'Map:map', 0, true)"), "/chosen/file.map");
    EXPECT_EQ(Run("return RequestDir('Pick')"), "/chosen/file");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].kind, Platform::RequesterKind::SaveFile);
    // The proposed path '/w/name' is split, and only its last part is the name.
    EXPECT_EQ(requests[1].name, "name");
}

TEST_F(DesktopLuaTest, DownloadFileReportsProgressToAScriptFunction)
{
    // Three pieces of 1000 bytes with pauses between them let progress be reported while the
    // download is still running.
    server.Route("/slow", WebReply::Body(std::string(3000, 's')).InPieces(1000, std::chrono::milliseconds(20)));
    lua["url"] = server.Url("/slow");
    EXPECT_EQ(Run("local last = -1 "
                  "local ok = DownloadFile(url, 'slow.bin', function(p) last = p end) "
                  "return tostring(ok) .. ' ' .. tostring(last)"),
              "true 1.0");
    EXPECT_EQ(temp.Read("slow.bin").size(), 3000u);
    // Returning false cancels the download, and the partly written file does not remain.
    EXPECT_EQ(Run("return tostring(DownloadFile(url, 'cancelled.bin', function(p) return false end))"), "false");
    EXPECT_FALSE(temp.Exists("cancelled.bin"));
    // An error in the progress function ends the download and comes out of DownloadFile as a Lua
    // error; here too no file is left.
    const std::string failure =
        Testing::LuaErrorOf(lua, "DownloadFile(url, 'failed.bin', function(p) error('stop here') end)", "test");
    EXPECT_NE(failure.find("stop here"), std::string::npos) << failure;
    EXPECT_FALSE(temp.Exists("failed.bin"));
    EXPECT_EQ(Run("return tostring(DownloadFile(url, 'plain.bin'))"), "true");
}
