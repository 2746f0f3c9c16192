#include "ClientFixture.h"

#include "core/SystemServices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

extern char** environ;

using namespace Vornek;

namespace
{
    // The client program run as a user would, with its folders inside the test's temporary folder and its site
    // set to the local service.
    class ClientProgramDisplay : public Testing::ClientFixture
    {
    protected:
        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE(ClientFixture::SetUp());
            std::filesystem::create_directories(temp.Path("Data/Vornek"));
            std::ofstream(temp.Path("Data/Vornek/clientsettings.json"))
                << nlohmann::json{{"siteAddress", service->Origin()}}.dump();
            runtime = temp.MakeFolder("runtime");
            chmod(runtime.c_str(), 0700);
        }

        void TearDown() override
        {
            // Each client leads its own process group, so whatever it started (a message box) ends with it.
            for (const pid_t pid : started)
            {
                kill(-pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            ClientFixture::TearDown();
        }

        pid_t Start()
        {
            std::vector<std::string> variables{"XDG_DATA_HOME=" + temp.Path("Data"), "XDG_RUNTIME_DIR=" + runtime,
                                               "HOME=" + temp.Path()};
            for (char** entry = environ; *entry; ++entry)
            {
                const std::string text = *entry;
                if (text.rfind("XDG_", 0) != 0 && text.rfind("HOME=", 0) != 0)
                    variables.push_back(text);
            }
            std::vector<char*> environment;
            for (std::string& text : variables)
                environment.push_back(text.data());
            environment.push_back(nullptr);
            // The build puts the program in client/ beside the tests' folder.
            std::string program =
                (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "client/vornek").string();
            char* arguments[] = {program.data(), nullptr};
            pid_t pid = -1;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
            EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environment.data()), 0);
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
            started.push_back(pid);
            return pid;
        }

        // The exit status of a process once it ended within the time; -2 when it still runs.
        int ExitOf(pid_t pid, int milliseconds)
        {
            const uint64_t deadline = Millisecs() + static_cast<uint64_t>(milliseconds);
            do
            {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                {
                    std::erase(started, pid);
                    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                Sleep(20);
            } while (Millisecs() < deadline);
            return -2;
        }

        std::string runtime;
        std::vector<pid_t> started;
    };
}

TEST_F(ClientProgramDisplay, SecondClientHandsOverToTheFirstAndEndsWithOne)
{
    const pid_t first = Start();
    const std::string channel = runtime + "/vornek-Vornek-Client.socket";
    const uint64_t deadline = Millisecs() + 20000;
    while (!std::filesystem::exists(channel) && Millisecs() < deadline)
        Sleep(20);
    ASSERT_TRUE(std::filesystem::exists(channel)) << "the first client did not start";
    EXPECT_EQ(service->RequestsFor("/appdata/vornek/appinfo.json").size(), 1u) << "the version check";

    const pid_t second = Start();
    EXPECT_EQ(ExitOf(second, 20000), 1);
    EXPECT_EQ(ExitOf(first, 500), -2) << "the first client runs on";
}

TEST_F(ClientProgramDisplay, RetiredClientVersionStopsAtItsMessage)
{
    DevService::Options retired;
    retired.clientVersions = {"25"};
    StartService(retired);
    std::ofstream(temp.Path("Data/Vornek/clientsettings.json"))
        << nlohmann::json{{"siteAddress", service->Origin()}}.dump();
    Start();
    const uint64_t deadline = Millisecs() + 20000;
    while (service->RequestsFor("/appdata/vornek/appinfo.json").empty() && Millisecs() < deadline)
        Sleep(20);
    ASSERT_EQ(service->RequestsFor("/appdata/vornek/appinfo.json").size(), 1u);
    // It waits in its message box ("no longer supported") and never claims the channel or opens its window.
    Sleep(1000);
    EXPECT_FALSE(std::filesystem::exists(runtime + "/vornek-Vornek-Client.socket"));
    EXPECT_EQ(service->Requests().size(), 1u) << "nothing after the version check";
}
