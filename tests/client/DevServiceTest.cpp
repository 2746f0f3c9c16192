// The local web service as its users meet it: its port is its own, and its command line is read strictly.

#include "ClientFixture.h"

#include "core/Downloads.h"
#include "tests/support/CommandRun.h"

#include <filesystem>
#include <string>

using namespace Vornek;

namespace
{
    class DevServiceProgram : public Testing::ClientFixture
    {
    protected:
        using Run = Testing::CommandRun;

        // Runs the program (beside this program's folder) with the arguments, its output and errors together; a
        // program that does not end within the time limit is stopped and counts as status 124.
        Run RunProgram(const std::string& arguments)
        {
            // Dropping the file name and then its folder leads from build/tests/program to build,
            // below which the service's program is found. The link in /proc ties this to Linux.
            const std::string program =
                (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                 "tools/devservice/vornek-devservice")
                    .string();
            // The arguments reach the shell as they are, so callers quote paths themselves.
            return Testing::RunCommand("timeout 10 '" + program + "' " + arguments + " 2>&1");
        }
    };
}

TEST_F(DevServiceProgram, ASecondServiceOnATakenPortFailsAndTheFirstServesOn)
{
    DevService::Options same;
    same.port = service->Port();
    // A data folder of its own leaves the port as the one thing both services want.
    same.dataFolder = temp.Path("second");
    DevService::Service second(same);
    EXPECT_FALSE(second.Start());
    EXPECT_NE(second.Failure().find("port"), std::string::npos) << second.Failure();

    // The same conflict from the command line. A service that cannot start ends with status 1,
    // while wrong arguments give 2.
    const Run run = RunProgram("--port " + std::to_string(service->Port()) + " --data '" + temp.Path("third") + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.rfind("Error: cannot serve on 127.0.0.1:" + std::to_string(service->Port()), 0), 0u)
        << run.output;

    // Every request still reaches the first service.
    service->ClearRequests();
    // Two listeners sharing a port could split the connections between them, and a single request
    // might reach the first by luck. All eight must be recorded there.
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(FetchUrl(service->Origin() + "/appdata/vornek/appinfo.json").empty());
    EXPECT_EQ(service->Requests().size(), 8u);
}

TEST_F(DevServiceProgram, HelpAndWrongArgumentsPrintTheUsageAndStartNothing)
{
    const Run help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("Usage: vornek-devservice ", 0), 0u) << help.output;
    // Each row pairs arguments with the text the output must start with. Port 70000 lies above the
    // highest port, 65535, and "80x" begins with digits but does not end with them. The last row
    // is no error: --help after another option still prints the usage.
    const struct
    {
        const char* arguments;
        const char* error;
    } wrong[] = {
        {"--bogus", "Error: unknown argument \"--bogus\""},
        {"extra", "Error: unknown argument \"extra\""},
        {"--port 47999 extra", "Error: unknown argument \"extra\""},
        {"--port", "Error: the option \"--port\" needs a value"},
        {"--port 80x", "Error: \"80x\" is not a port number"},
        {"--port 0", "Error: \"0\" is not a port number"},
        {"--port 70000", "Error: \"70000\" is not a port number"},
        {"--certificate only.pem", "Error: --certificate and --key are given together"},
        {"--data folder --help", "Usage: vornek-devservice "},
    };
    for (const auto& [arguments, error] : wrong)
    {
        const Run run = RunProgram(arguments);
        // Asking for help succeeds with status 0, even in this table of otherwise wrong arguments.
        const bool asksForHelp = std::string(arguments).find("--help") != std::string::npos;
        EXPECT_EQ(run.status, asksForHelp ? 0 : 2) << arguments << ": " << run.output;
        // The error has to come first in the output, and the next check finds the usage somewhere
        // in the same text.
        EXPECT_EQ(run.output.rfind(error, 0), 0u) << arguments << ": " << run.output;
        EXPECT_NE(run.output.find("Usage: vornek-devservice "), std::string::npos) << arguments;
        EXPECT_EQ(run.output.find("Serving"), std::string::npos) << arguments << ": no service started";
    }
}
