/*
 * Builds a null-terminated argument vector and hands it to posix_spawnp with this process's
 * environment, then leaves the waiting to a detached thread.
 */
#include "platform/ProcessLaunch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace Vornek::Platform
{
    bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder)
    {
        if (program.empty())
            return false;
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 2);
        // The vector borrows the strings' own buffers, so program and arguments must stay
        // unchanged until the spawn call returns.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!workingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        pid_t child = 0;
        // The error comes back as the return value, not through errno; child is meaningful just
        // when it is 0.
        const int failure = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failure != 0)
            return false;
        // Reaped in the background so that the finished child leaves no zombie behind.
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
        return true;
    }
}
