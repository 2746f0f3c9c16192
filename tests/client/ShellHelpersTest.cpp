/*
 * Checks the desktop launcher files, the applications folder and the channel through which a
 * second client process reaches the first. The fixture points the channel at a private folder
 * inside the test's own one, so claims and messages stay within the test. The channel tests follow
 * one pattern: one object claims a name, then other objects, a forked child or a send call try the
 * same name, and the first object's message list shows what arrived.
 */
#include "ClientFixture.h"

#include "client/ShellHelpers.h"
#include "io/Buffer.h"
#include "platform/InstanceChannel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Vornek;
using namespace Vornek::Client;

namespace
{
    class ShellHelpers : public Testing::ClientFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            Platform::SetInstanceChannelFolder(temp.MakeFolder("runtime"));
            // The channel refuses a folder that others can enter, as the last test shows, so the
            // mode is set outright and does not depend on the umask.
            chmod(temp.Path("runtime").c_str(), 0700);
        }
        void TearDown() override
        {
            Platform::SetInstanceChannelFolder({});
            ClientFixture::TearDown();
        }

        static std::string Read(const std::string& path)
        {
            std::ifstream file(path, std::ios::binary);
            return {std::istreambuf_iterator<char>(file), {}};
        }
    };

    // The sender and the receiver are the same process in the message test, so the path of the
    // running test program is the one that has to match.
    std::string SelfProgram()
    {
        return std::filesystem::read_symlink("/proc/self/exe").string();
    }
}

TEST_F(ShellHelpers, ShortcutIsADesktopLauncherOfTheTargetInItsFolder)
{
    // The blank, the umlaut and the dollar sign each test a different part of the quoting. The
    // name must end in the five characters "$HOME", which the expected text below cuts off and
    // writes again with its escapes.
    const std::string folder = temp.MakeFolder("Prögram Files/Vornek $HOME");
    const std::string link = temp.Path("Desktop") + "/Vornek.lnk";
    std::filesystem::create_directories(temp.Path("Desktop"));
    ASSERT_TRUE(CreateShortcut(WString(folder + "/Editor \"1\".exe"), WString(link), u"Vornek editor",
                               WString(folder + "/Editor.svg")));
    const std::string launcher = temp.Path("Desktop") + "/Vornek.desktop";
    EXPECT_FALSE(std::filesystem::exists(link));
    // In the file, the dollar and both quotes stand behind two backslashes: quoting an Exec
    // argument puts one there, and the string escaping of desktop entries doubles it. Path takes
    // the folder as it is, dollar included.
    EXPECT_EQ(Read(launcher), "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Vornek\nComment=Vornek editor\n"
                              "Exec=\"" + folder.substr(0, folder.size() - 5) + "\\\\$HOME/Editor \\\\\"1\\\\\".exe\"\n"
                              "Path=" + folder + "\nIcon=" + folder + "/Editor.svg\nTerminal=false\n");
    struct stat status{};
    ASSERT_EQ(stat(launcher.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);

    // The folder "missing" was not created, so the launcher has nowhere to go and the call reports
    // failure.
    EXPECT_FALSE(CreateShortcut(WString(folder + "/Editor"), WString(temp.Path("missing/Vornek.desktop")), u""));
}

TEST_F(ShellHelpers, ProgramsFolderIsTheUsersApplicationsFolder)
{
    EXPECT_EQ(GetProgramsFolder(false), WString(temp.Path("Data/applications")));
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path("Data/applications")));
    EXPECT_TRUE(GetProgramsFolder(true).empty());
}

TEST_F(ShellHelpers, SecondClaimOfTheChannelIsRefusedWhileTheFirstLives)
{
    {
        // The inner block ends the life of both objects, and with it the claim, before the third
        // one tries.
        Platform::InstanceChannel first;
        ASSERT_TRUE(first.Claim("Vornek Client"));
        Platform::InstanceChannel second;
        EXPECT_FALSE(second.Claim("Vornek Client"));
    }
    Platform::InstanceChannel again;
    EXPECT_TRUE(again.Claim("Vornek Client")) << "free again once the first let go";
}

TEST_F(ShellHelpers, ChannelLeftBehindByAnEndedProcessIsTakenOver)
{
    // What a process that ended without closing its channel leaves: the socket file, with nobody listening. (Made
    // here rather than in a forked child: a child of a threaded process may not start the channel's thread.)
    const std::string path = temp.Path("runtime/vornek-Vornek-Client.socket");
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less leaves a zero at the end: copy adds none, but the structure was zeroed.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        const int ended = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(ended, 0);
        ASSERT_EQ(bind(ended, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(ended, 1), 0);
        // Closing a bound Unix socket does not remove its file, which is the state the test needs.
        close(ended);
    }
    ASSERT_TRUE(std::filesystem::exists(path));

    Platform::InstanceChannel channel;
    EXPECT_TRUE(channel.Claim("Vornek Client"));
    Platform::InstanceChannel second;
    EXPECT_FALSE(second.Claim("Vornek Client")) << "the channel taken over listens at the same place";
}

TEST_F(ShellHelpers, MessageReachesTheRunningClientOfTheRightProgramOnly)
{
    Platform::InstanceChannel running;
    ASSERT_TRUE(running.Claim("Vornek Client"));
    // Exactly five bytes without a terminating zero, so the length has to travel with the message.
    auto data = std::make_shared<Buffer>();
    data->Resize(5);
    std::memcpy(data->Data(), "raise", 5);

    // First the right title with the wrong program, then the wrong title with the right program.
    // Both must match, and the empty list afterwards shows that neither message was delivered.
    EXPECT_FALSE(SendToProcessWindow(nullptr, u"Vornek Client", u"/usr/bin/another-program", 7, data));
    EXPECT_FALSE(SendToProcessWindow(nullptr, u"Other Title", WString(SelfProgram()), 7, data));
    EXPECT_TRUE(running.TakeMessages().empty());

    EXPECT_TRUE(SendToProcessWindow(nullptr, u"Vornek Client", WString(SelfProgram()), 7, data));
    const auto messages = running.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, 7);
    EXPECT_EQ(messages[0].data, "raise");
}

TEST_F(ShellHelpers, SecondProcessHandsOverToTheFirstAndLearnsItWasRefused)
{
    Platform::InstanceChannel first;
    ASSERT_TRUE(first.Claim("Vornek Client"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        Platform::InstanceChannel second;
        if (second.Claim("Vornek Client"))
            _exit(2);
        // The exit code tells the parent what happened: 2 for a claim wrongly granted, 3 for a
        // refused claim whose message did not get through, 1 for the expected refusal and
        // hand-over. _exit skips destructors and exit handlers, so the child does not tear down
        // its copies of the parent's channel and fixture.
        _exit(Platform::SendToInstance("Vornek Client", "", 1, "activate") ? 1 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto messages = first.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].data, "activate");
}

TEST_F(ShellHelpers, ChannelRefusesAFolderOthersCanEnter)
{
    // Read and enter rights for others are enough for both claiming and sending to fail.
    chmod(temp.Path("runtime").c_str(), 0755);
    Platform::InstanceChannel channel;
    EXPECT_FALSE(channel.Claim("Vornek Client"));
    EXPECT_FALSE(Platform::SendToInstance("Vornek Client", "", 1, "x"));
}
