// scripts/run.sh as its clean-up promises: the temporary folder it gives the local web service goes, and the service
// with it, whatever ended first: the client, the service (a taken port) or the user's Ctrl+C. The script runs as it
// stands, copied into a tree whose setup script, cmake, service and client are small stand-ins that say what they
// were given and then end, fail or wait to be stopped, as the case asks.

#include "../support/ProgramGroup.h"
#include "../support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
    using Vornek::Testing::TempFolder;

    // How the stand-ins behave, and how the run is ended.
    struct RunCase
    {
        const char* name;
        const char* service; // "serve": waits until stopped; "fail": says why and exits 3 at once
        const char* client;  // "end": exits 0; "fail": exits 3; "wait": waits until stopped
        int groupSignal;     // sent to the script's process group once the client runs (0: none)
        int status;          // the script's exit status
    };

    void PrintTo(const RunCase& runCase, std::ostream* out)
    {
        *out << runCase.name;
    }

    class RunScriptSlow : public ::testing::TestWithParam<RunCase>
    {
    protected:
        void SetUp() override
        {
            Program("scripts/setup.sh", "exit 0\n");
            Program("stand-ins/cmake", "exit 0\n");
            // The service is given "--data <folder>" and makes the folder, as the real one does.
            Program("build/release/tools/devservice/vornek-devservice",
                    "echo \"$$ $*\" > \"$RUN_REPORTS/service\"\n"
                    "if [ \"$RUN_SERVICE\" = fail ]; then echo 'Error: the port is taken' >&2; exit 3; fi\n"
                    "mkdir -p \"$2\"\n"
                    "exec sleep 600\n");
            Program("build/release/client/vornek", "echo $$ > \"$RUN_REPORTS/client\"\n"
                                                   "case \"$RUN_CLIENT\" in\n"
                                                   "end) exit 0 ;;\n"
                                                   "fail) exit 3 ;;\n"
                                                   "esac\n"
                                                   "exec sleep 600\n");
            std::filesystem::copy_file(VORNEK_RUN_SCRIPT, tree.Path("scripts/run.sh"));
            tree.MakeFolder("reports");
            tree.MakeFolder("tmp");
        }

        void TearDown() override
        {
            // Whatever the script left running ends with the test.
            if (group > 0)
                kill(-group, SIGKILL);
        }

        void Program(const std::string& relative, const std::string& body)
        {
            std::filesystem::create_directories(std::filesystem::path(tree.Path(relative)).parent_path());
            tree.Write(relative, "#!/bin/sh\n" + body);
            chmod(tree.Path(relative).c_str(), 0755);
        }

        // Starts the script in a process group of its own, as a terminal would, with the stand-ins' behaviour.
        pid_t Start(const RunCase& runCase)
        {
            group = Vornek::Testing::StartInOwnGroup(
                "/bin/sh",
                {"PATH=" + tree.Path("stand-ins") + ":/usr/bin:/bin", "TMPDIR=" + tree.Path("tmp"),
                 "RUN_REPORTS=" + tree.Path("reports"), std::string("RUN_SERVICE=") + runCase.service,
                 std::string("RUN_CLIENT=") + runCase.client, "HOME=" + tree.Path()},
                {tree.Path("scripts/run.sh")});
            return group;
        }

        // Waits for a stand-in's report (a minute at most, so a broken script fails instead of hanging).
        bool Reported(const std::string& name) const
        {
            for (int waited = 0; waited < 60000; waited += 10)
            {
                if (!tree.Read("reports/" + name).empty())
                    return true;
                usleep(10000);
            }
            return false;
        }

        // The script's exit status; -1 when it has not ended within a minute (it waits for a service it never
        // stopped, say).
        static int ExitStatus(pid_t pid)
        {
            for (int waited = 0; waited < 60000; waited += 10)
            {
                int status = 0;
                const pid_t ended = waitpid(pid, &status, WNOHANG);
                if (ended == pid)
                    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                if (ended < 0 && errno != EINTR)
                    return -1;
                usleep(10000);
            }
            return -1;
        }

        TempFolder tree;
        pid_t group = -1;
    };

    TEST_P(RunScriptSlow, TheServiceAndItsFolderGoWhateverEndsFirst)
    {
        const RunCase& runCase = GetParam();
        const pid_t script = Start(runCase);
        ASSERT_GT(script, 0);
        if (runCase.groupSignal != 0)
        {
            ASSERT_TRUE(Reported("client"));
            kill(-script, runCase.groupSignal);
        }
        EXPECT_EQ(ExitStatus(script), runCase.status);

        // The service was told its folder inside the one the script made; neither is left.
        ASSERT_TRUE(Reported("service"));
        std::istringstream report(tree.Read("reports/service"));
        pid_t service = 0;
        std::string option, folder;
        report >> service >> option >> folder;
        EXPECT_EQ(option, "--data");
        const std::filesystem::path made = std::filesystem::path(folder).parent_path();
        EXPECT_EQ(made.parent_path(), std::filesystem::path(tree.Path("tmp")));
        EXPECT_FALSE(std::filesystem::exists(made)) << made;
        EXPECT_TRUE(std::filesystem::is_empty(tree.Path("tmp")));
        EXPECT_NE(kill(service, 0), 0) << "the service still runs";
    }

    // Ctrl+C reaches the whole group; a shell without job control starts the service with interrupts ignored, so only
    // the script's clean-up stops it.
    INSTANTIATE_TEST_SUITE_P(Endings, RunScriptSlow,
                             ::testing::Values(RunCase{"ClientEnds", "serve", "end", 0, 0},
                                               RunCase{"ClientFails", "serve", "fail", 0, 3},
                                               RunCase{"ServiceFails", "fail", "fail", 0, 3},
                                               RunCase{"CtrlC", "serve", "wait", SIGINT, 130},
                                               RunCase{"Terminated", "serve", "wait", SIGTERM, 143}),
                             [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });
}
