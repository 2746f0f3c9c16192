/*
 * Exercises the desktop functions without real dialogs or a real file manager. A handler set
 * through Platform::SetRequesterHandler answers the requesters, and a generated shell script takes
 * the place of the program that opens folders and documents. The handler stores the requests it
 * gets and the scripts write their arguments to files, so a test can check what was asked as well
 * as what was returned. Both replacements outlive a single call, so the fixture removes them after
 * each test. Tests that change the environment for good run in a child process and report through
 * its exit code.
 */
#include "core/Desktop.h"
#include "core/FileQueries.h"
#include "core/Stream.h"
#include "platform/Requesters.h"
#include "platform/ShellOpen.h"
#include "tests/core/FileTestSupport.h"
#include "tests/support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace Vornek;
using Platform::RequesterAnswer;
using Platform::RequesterKind;
using Platform::RequesterRequest;

namespace
{
    class DesktopTest : public Testing::FileSystemTest
    {
    protected:
        // The requester handler captures this fixture, so it must be gone before the fixture is
        // destroyed. The replacements are removed before the base class tears down, since the
        // opener is a script in the temporary folder.
        void TearDown() override
        {
            Platform::SetRequesterHandler({});
            Platform::SetDesktopOpener({});
            FileSystemTest::TearDown();
        }

        // Answers every requester with `answer` and keeps the requests.
        void Answer(RequesterAnswer answer)
        {
            // The answer is captured by value and stays in force until the next call replaces the
            // handler. The requests are not cleared in between, so they pile up over several calls
            // of Answer.
            Platform::SetRequesterHandler([this, answer](const RequesterRequest& request) {
                requests.push_back(request);
                return answer;
            });
        }

        // A shell script that records its working folder and arguments, one per line, in `record`.
        std::string RecordingScript(const std::string& name, const std::string& record)
        {
            // The script writes to a ".part" file and renames it when complete, so whoever waits
            // for the record never reads half of it. The paths stand in single quotes inside the
            // script, so the temporary folder's own path must not contain one.
            const std::string script =
                temp.Write(name, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > '" + temp.Path(record) + ".part'\n"
                                 "mv '" + temp.Path(record) + ".part' '" + temp.Path(record) + "'\n");
            // The script is started as a program, which needs the execute permission.
            chmod(script.c_str(), 0755);
            return script;
        }

        // The lines a recording script wrote, once it has written them.
        std::vector<std::string> Recorded(const std::string& record)
        {
            // The script may still be running when the tested call has returned. This polls at
            // most 500 times with 10 ms between, about five seconds, before it reads.
            for (int i = 0; i < 500 && !temp.Exists(record); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::vector<std::string> lines;
            std::istringstream text(temp.Read(record));
            for (std::string line; std::getline(text, line);)
                lines.push_back(line);
            return lines;
        }

        std::vector<RequesterRequest> requests;
    };

    // A filter of -1 stands for a choice without a known filter group, in which case no extension
    // is added to the path.
    RequesterAnswer Chose(const std::string& path, int filter = -1)
    {
        RequesterAnswer answer;
        answer.chosen = true;
        answer.path = path;
        answer.filter = filter;
        return answer;
    }
}

TEST_F(DesktopTest, RequestFileProposesTheFolderAndNameAndAddsTheExtension)
{
    temp.MakeFolder("Work");
    // Filter 0 is the group "Scene:map", so the chosen "Work/level" comes back as
    // "Work/level.map". The proposed path "Work/scene" reaches the requester split into folder and
    // name.
    Answer(Chose(temp.Path("Work/level"), 0));
    EXPECT_EQ(RequestFile(u"Save", Here("Work/scene"), u"Scene:map;All:*", 0, true), Here("Work/level.map"));
    ASSERT_EQ(requests.size(), 1u);
    const RequesterRequest& request = requests[0];
    EXPECT_EQ(request.kind, RequesterKind::SaveFile);
    EXPECT_EQ(request.title, "Save");
    EXPECT_EQ(request.folder, temp.Path("Work"));
    EXPECT_EQ(request.name, "scene");
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "Scene");
    EXPECT_EQ(request.filters[0].patterns, (std::vector<std::string>{"*.map"}));
    EXPECT_EQ(request.filters[1].patterns, (std::vector<std::string>{"*"}));
    EXPECT_EQ(request.selectedFilter, 0);
}

TEST_F(DesktopTest, RequestFileExtensionRules)
{
    // The filter is an index into the four groups given below, and the first extension of that
    // group is the one added: 0 gives ".png" and not ".jpg", 3 gives ".jpeg". Index 7 lies past
    // the last group and must leave the path alone.
    const struct
    {
        const char* chosen;
        int filter;
        const char* expected;
    } cases[] = {
        {"/w/level.old", 0, "/w/level.old"},             // already has one
        {"/home/u/.config/level", 0, "/home/u/.config/level.png"}, // a dot in a folder name does not count
        {"/w/any", 1, "/w/any"},                         // "All:*" has no extension to add
        {"/w/none", 2, "/w/none"},                       // a group without extensions
        {"/w/unknown", -1, "/w/unknown"},
        {"/w/out", 7, "/w/out"},
        {"/w/second", 3, "/w/second.jpeg"},
    };
    for (const auto& c : cases)
    {
        Answer(Chose(c.chosen, c.filter));
        EXPECT_EQ(RequestFile(u"Open", u"", u"Images:png,jpg;All:*;Bare;Photos:jpeg"), WString(c.expected)) << c.chosen;
    }
    // The requests of all rows have piled up; they share the same filter text, so the first one is
    // enough to check.
    EXPECT_EQ(requests[0].kind, RequesterKind::OpenFile);
    // The group "Bare" names no extensions, and its pattern is "*." instead of an empty list.
    EXPECT_EQ(requests[0].filters[2].patterns, (std::vector<std::string>{"*."}));
    EXPECT_EQ(requests[0].filters[0].patterns, (std::vector<std::string>{"*.png", "*.jpg"}));
}

TEST_F(DesktopTest, RequestersReportCancelAsEmpty)
{
    Answer(RequesterAnswer());
    EXPECT_EQ(RequestFile(u"Open", u"name-only.txt"), u"");
    EXPECT_EQ(requests.back().name, "name-only.txt");
    EXPECT_EQ(requests.back().folder, "");
    EXPECT_EQ(RequestDir(u"Pick", Here("a/b")), u"");
    EXPECT_EQ(requests.back().kind, RequesterKind::Folder);
    EXPECT_EQ(requests.back().folder, temp.Path("a"));
    EXPECT_EQ(requests.back().name, "b");
    // The cancel value has its top byte set, so it cannot be mistaken for white, which is
    // 0x00FFFFFF.
    EXPECT_EQ(RequestColor(255, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(requests.back().color, 0x000000FFu); // pure red as 0x00BBGGRR
}

TEST_F(DesktopTest, RequestDirAndRequestColorGiveTheChoice)
{
    Answer(Chose("/chosen/folder"));
    EXPECT_EQ(RequestDir(u"Pick"), u"/chosen/folder");
    RequesterAnswer colour;
    colour.chosen = true;
    colour.color = 0x00112233;
    Answer(colour);
    EXPECT_EQ(RequestColor(1, 2, 3), 0x00112233u);
    // Red is the lowest byte: 1, 2 and 3 become 0x01 + 0x0200 + 0x030000. The chosen colour above
    // has the same layout and is returned unchanged.
    EXPECT_EQ(requests.back().color, 0x00030201u);
}

TEST_F(DesktopTest, RequestersWithoutZenityOrADisplayAreCancelled)
{
    // The "threadsafe" style runs the test binary again for the child, so the variables changed
    // there do not reach the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Platform::SetRequesterHandler({});
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const bool noDisplay = RequestDir(u"Pick").empty() && RequestColor(1, 2, 3) == 0xFFFFFFFFu;
            setenv("PATH", "/nonexistent", 1);
            const bool noZenity = RequestFile(u"Open").empty();
            std::exit(noDisplay && noZenity ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DesktopTest, CommandReturnsTheExitStatus)
{
    EXPECT_EQ(Command(u"exit 3"), 3);
    EXPECT_EQ(Command(u"true"), 0);
    // The shell kills itself here. A death by signal is reported the way shells do it, as 128 plus
    // the signal number: 128 + 9 = 137.
    EXPECT_EQ(Command(u"kill -9 $$"), 137);
    ::testing::internal::CaptureStdout();
    // Without a stream the command writes to the console of this process, where the capture picks
    // it up.
    EXPECT_EQ(Command(u"echo to the console"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to the console\n");
}

TEST_F(DesktopTest, CommandWritesItsOutputIntoTheStreamAtItsPosition)
{
    auto stream = OpenFile(u"out.bin");
    ASSERT_TRUE(stream);
    stream->WriteString("0123456789", false);
    // The command prints seven bytes, five for "line" with its newline and two for the UTF-8
    // letter. The size grows by eight, as a closing zero byte ends the text for ReadString. The
    // position stays at 10, the start of the output, so it can be read at once.
    EXPECT_EQ(Command(u"printf 'line\\n'; printf '\\303\\251'; exit 2", stream), 2);
    EXPECT_EQ(stream->GetPosition(), 10u);
    EXPECT_EQ(stream->GetSize(), 10u + 8u);
    EXPECT_EQ(stream->ReadString(), "line\n\xC3\xA9");
    const uint64_t size = stream->GetSize();
    stream->Seek(3);
    EXPECT_EQ(Command(u"true", stream), 0); // nothing printed: the stream is untouched
    EXPECT_EQ(stream->GetPosition(), 3u);
    EXPECT_EQ(stream->GetSize(), size);
    // The capture files are private and removed afterwards.
    EXPECT_TRUE(LoadDir(GetPath(PATH_PROGRAMDATA) + u"/Vornek").empty());
}

TEST_F(DesktopTest, CapturedCommandsDoNotShareAFile)
{
    // Quotes, spaces and a dollar sign in the special folders' path would break a command line
    // that used the path unquoted.
    Platform::SetSpecialFolderRoot(temp.Path("it's \"quoted\" $HOME"));
    std::vector<std::string> outputs(4);
    std::vector<std::thread> threads;
    // The pauses make the four commands overlap. If two shared a capture file, digits would mix or
    // go missing; thread 2 must read exactly "222".
    for (std::size_t i = 0; i < outputs.size(); ++i)
        threads.emplace_back([&outputs, i] {
            auto stream = std::make_shared<Stream>();
            std::string name = "/tmp/vornek-capture-XXXXXX";
            const int fd = mkstemp(name.data());
            stream->Attach(fdopen(fd, "w+b"), WString(name), true, true);
            Command(WString("for n in 1 2 3; do printf " + std::to_string(i) + "; sleep 0.01; done"), stream);
            outputs[i] = stream->ReadString();
            unlink(name.c_str());
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], std::string(3, static_cast<char>('0' + i)));
}

TEST_F(DesktopTest, OpenDirShowsFoldersAndTheFolderOfAFile)
{
    Platform::SetDesktopOpener(RecordingScript("opener.sh", "opened.txt"));
    temp.Write("docs/readme.txt", "");
    EXPECT_TRUE(OpenDir(u"docs"));
    EXPECT_EQ(Recorded("opened.txt").at(1), temp.Path("docs"));
    // Without this, Recorded would find the old record at once and the second check would prove
    // nothing.
    std::filesystem::remove(temp.Path("opened.txt"));
    EXPECT_TRUE(OpenDir(u"docs/readme.txt"));
    EXPECT_EQ(Recorded("opened.txt").at(1), temp.Path("docs"));
    EXPECT_FALSE(OpenDir(u"missing"));
}

TEST_F(DesktopTest, RunFileOpensDocumentsAndStartsProgramsInTheirFolder)
{
    Platform::SetDesktopOpener(RecordingScript("opener.sh", "opened.txt"));
    temp.Write("docs/readme.txt", "");
    EXPECT_TRUE(RunFile(u"docs/readme.txt", u"ignored"));
    // The opener runs in the document's folder and gets only the document; the parameters are
    // dropped.
    EXPECT_EQ(Recorded("opened.txt"), (std::vector<std::string>{temp.Path("docs"), temp.Path("docs/readme.txt")}));
    EXPECT_EQ(CurrentDir(), Here()); // the process stays where it was

    RecordingScript("tools/program.sh", "ran.txt");
    // The parameters become arguments without a shell: nothing in them is run.
    EXPECT_TRUE(RunFile(u"tools/program.sh", u"first \"two words\" 'single' \\\"quote ;touch$IFS'x' `y`"));
    // Double quotes group words and disappear, single quotes are ordinary characters, and a
    // backslash keeps a double quote as text.
    EXPECT_EQ(Recorded("ran.txt"), (std::vector<std::string>{temp.Path("tools"), "first", "two words", "'single'",
                                                             "\"quote", ";touch$IFS'x'", "`y`"}));
    // A shell would have run the touch in the program's folder and left a file "x" there.
    EXPECT_FALSE(temp.Exists("tools/x"));
    EXPECT_EQ(CurrentDir(), Here());

    std::filesystem::remove(temp.Path("opened.txt"));
    EXPECT_TRUE(RunFile(u"https://example.invalid/page?q=1"));
    EXPECT_EQ(Recorded("opened.txt").at(1), "https://example.invalid/page?q=1");
    EXPECT_FALSE(RunFile(u"missing/program"));
}

TEST(DesktopDisplay, ClipboardHoldsUnicodeText)
{
    // The text mixes characters of two, three and four UTF-8 bytes; the last one also needs two
    // UTF-16 units.
    SetClipboardText(WString(u"h\u00E9llo \u263A \U0001F600"));
    EXPECT_EQ(GetClipboardText(), WString(u"h\u00E9llo \u263A \U0001F600"));
    EXPECT_TRUE(SetClipboardText(String("narrow \xC3\xA9")));
    EXPECT_EQ(GetClipboardText(), WString(u"narrow \u00E9"));
}

// Run in a process of its own (the clipboard keeps SDL's video once it reaches a desktop).
TEST(DesktopTestNoDisplay, TheClipboardWithoutADisplayIsEmptyAndADisplayThatAppearsLaterIsUsed)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 1 means the clipboard was not empty without a display, 2 that it failed once the
    // display was back. The inner block matters: its end restores both variables, so the second
    // half needs a display in the surrounding environment.
    EXPECT_EXIT(
        {
            bool empty = false;
            {
                const Testing::ScopedVariable display("DISPLAY", std::nullopt);
                const Testing::ScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);
                empty = !SetClipboardText(String("x")) && GetClipboardText().empty();
            }
            const bool later = SetClipboardText(String("later")) && GetClipboardText() == WString(u"later");
            std::exit(empty ? (later ? 0 : 2) : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The flag belongs to the whole test program, so the style found at the start is put back.
    GTEST_FLAG_SET(death_test_style, style);
}
