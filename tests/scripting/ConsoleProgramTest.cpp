// The engine's console and scripts/run.sh as a newcomer first meets them: "--help" prints the usage and ends at once
// with status 0 (run.sh builds nothing first), and a command line the console cannot read is refused with an
// "Error:" line and the usage, running nothing.

#include "tests/support/CommandRun.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    using ProgramRun = Vornek::Testing::CommandRun;

    // Runs the command with its output and errors together; one that has not ended within 20 s is stopped (124).
    ProgramRun RunCommand(const std::string& command)
    {
        return Vornek::Testing::RunCommand("timeout 20 " + command + " 2>&1 </dev/null");
    }

    std::string Console(const std::string& arguments)
    {
        return "'" + std::string(VORNEK_CONSOLE) + "' " + arguments;
    }
}

TEST(ConsoleProgram, HelpPrintsTheUsageAndEnds)
{
    for (const char* arguments : {"--help", "-h", "--frames 3 --help", "script.lua --help"})
    {
        const ProgramRun run = RunCommand(Console(arguments));
        EXPECT_EQ(run.status, 0) << arguments << ": " << run.output;
        EXPECT_EQ(run.output.rfind("Usage: vornek-console [--frames N [--capture FILE.png]] SCRIPT.lua\n", 0), 0u)
            << arguments << ": " << run.output;
        EXPECT_NE(run.output.find("--capture FILE.png"), std::string::npos) << arguments;
    }
}

TEST(ConsoleProgram, ACommandLineItCannotReadIsRefusedWithTheUsage)
{
    const struct
    {
        const char* arguments;
        const char* error;
    } wrong[] = {
        {"", "Error: No script given."},
        {"--bogus", "Error: Unknown option \"--bogus\"."},
        {"--frames", "Error: --frames needs a value."},
        {"--frames 0 a.lua", "Error: --frames needs a whole number of frames, 1 or more."},
        {"--capture out.png a.lua", "Error: --capture needs --frames."},
        {"a.lua b.lua", "Error: One script at a time (\"b.lua\" is a second)."},
    };
    for (const auto& [arguments, error] : wrong)
    {
        const ProgramRun run = RunCommand(Console(arguments));
        EXPECT_EQ(run.status, 2) << arguments << ": " << run.output;
        EXPECT_EQ(run.output.rfind(error, 0), 0u) << arguments << ": " << run.output;
        EXPECT_NE(run.output.find("Usage: vornek-console "), std::string::npos) << arguments << ": " << run.output;
    }
}

// "--help" is answered before the set-up script or a build runs (either would take minutes or ask for a password).
TEST(RunScript, HelpPrintsTheUsageWithoutBuilding)
{
    const std::string script = std::string(VORNEK_SOURCE_DIR) + "/scripts/run.sh";
    for (const char* argument : {"--help", "-h"})
    {
        const ProgramRun run = RunCommand("env PATH=/nonexistent /bin/sh '" + script + "' " + argument);
        EXPECT_EQ(run.status, 0) << argument << ": " << run.output;
        EXPECT_EQ(run.output.rfind("Usage: scripts/run.sh [SCRIPT.lua [CONSOLE OPTIONS]]\n", 0), 0u)
            << argument << ": " << run.output;
        EXPECT_NE(run.output.find("demo"), std::string::npos) << "the demo account is named";
    }
}
