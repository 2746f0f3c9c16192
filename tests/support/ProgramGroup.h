#pragma once

// Starting a program as a user would, in a process group of its own (so whatever it starts, a message box, ends with
// it), with its standard output and error on /dev/null and an environment of its own. The client's program tests and
// its start-up benchmark both run the program this way.

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Vornek::Testing
{
    // This process's environment with `variables` ("NAME=value") set: every inherited entry of one of those names,
    // and every inherited "XDG_" entry, is left out, so the program sees only the folders given.
    inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& variables)
    {
        std::vector<std::string> result = variables;
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string text = *entry;
            bool replaced = text.rfind("XDG_", 0) == 0;
            for (const std::string& variable : variables)
                replaced = replaced || text.rfind(variable.substr(0, variable.find('=') + 1), 0) == 0;
            if (!replaced)
                result.push_back(text);
        }
        return result;
    }

    // The process id of the program, which leads its own group; -1 when it could not be started. `arguments` follow
    // the program's name.
    inline pid_t StartInOwnGroup(const std::string& program, std::vector<std::string> variables,
                                 std::vector<std::string> arguments = {})
    {
        std::vector<char*> environment;
        for (std::string& text : variables)
            environment.push_back(text.data());
        environment.push_back(nullptr);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environment.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Ends the program's group: politely first when `graceMilliseconds` is above 0, then by SIGKILL; reaps it.
    inline void EndGroup(pid_t pid, int graceMilliseconds = 0)
    {
        if (pid <= 0)
            return;
        if (graceMilliseconds > 0)
        {
            kill(-pid, SIGTERM);
            for (int waited = 0; waited < graceMilliseconds; waited += 10)
            {
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    return;
                usleep(10000);
            }
        }
        kill(-pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
}
