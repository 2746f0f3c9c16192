#pragma once

// Runs a shell command line made by a test from its own fixed parts and collects what it writes to its standard
// output (the command line redirects errors there itself when the test wants them).

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace Vornek::Testing
{
    struct CommandRun
    {
        int status = -1; // the exit status; -1 when the command could not start or did not exit
        std::string output;
    };

    inline CommandRun RunCommand(const std::string& command)
    {
        CommandRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        char chunk[512];
        while (const size_t n = fread(chunk, 1, sizeof(chunk), pipe))
            run.output.append(chunk, n);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
}
