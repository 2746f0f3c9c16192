#include "ClientFixture.h"

#include "core/SystemServices.h"
#include "tests/support/ProgramGroup.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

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
            for (const pid_t pid : started)
                Testing::EndGroup(pid);
            ClientFixture::TearDown();
        }

        pid_t Start()
        {
            // The build puts the program in client/ beside the tests' folder.
            const std::string program =
                (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "client/vornek").string();
            const pid_t pid = Testing::StartInOwnGroup(
                program, Testing::EnvironmentWith({"XDG_DATA_HOME=" + temp.Path("Data"), "XDG_RUNTIME_DIR=" + runtime,
                                                   "HOME=" + temp.Path()}));
            EXPECT_GT(pid, 0);
            if (pid > 0)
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
