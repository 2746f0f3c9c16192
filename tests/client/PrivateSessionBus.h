#pragma once

// A session bus of a test's own (dbus-daemon without service activation, so nothing of the real desktop starts),
// in the test's folder. The session-bus variable points at it while it lives.

#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace Vornek::Testing
{
    class PrivateSessionBus
    {
    public:
        explicit PrivateSessionBus(const TempFolder& temp)
        {
            const std::string config = temp.Write("bus/session.conf",
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" + temp.Path("bus") + "</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            int pipeEnds[2];
            if (pipe2(pipeEnds, O_CLOEXEC) != 0)
                return;
            busPid = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, environ,
                           -1, pipeEnds[1]);
            close(pipeEnds[1]);
            std::string line;
            char c;
            while (busPid > 0 && read(pipeEnds[0], &c, 1) == 1 && c != '\n')
                line += c;
            close(pipeEnds[0]);
            if (line.empty())
                return;
            address = line;
            previous = getenv("DBUS_SESSION_BUS_ADDRESS") ? getenv("DBUS_SESSION_BUS_ADDRESS") : "";
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        }

        ~PrivateSessionBus()
        {
            if (!address.empty())
                setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
            Stop(busPid);
        }

        PrivateSessionBus(const PrivateSessionBus&) = delete;
        PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

        // The bus's address; empty when it did not start.
        const std::string& Address() const { return address; }

        // Ends the bus, as when the desktop session ends.
        void Stop() { Stop(busPid); }

        // Starts a program (searched in PATH) with its standard input from `input` and output to `output` (each
        // closed here; -1 for none). Never the test's own output: a daemon left behind by a failed test would hold
        // it open.
        static pid_t Spawn(const std::vector<std::string>& arguments, char** environment, int input, int output)
        {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            if (input >= 0)
                posix_spawn_file_actions_adddup2(&actions, input, 0);
            if (output >= 0)
                posix_spawn_file_actions_adddup2(&actions, output, 1);
            else
                posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            std::vector<std::string> copies = arguments;
            std::vector<char*> argv;
            for (std::string& argument : copies)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            pid_t pid = -1;
            if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy(&actions);
            if (input >= 0)
                close(input);
            return pid;
        }

        static void Stop(pid_t& pid)
        {
            if (pid <= 0)
                return;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }

    private:
        pid_t busPid = -1;
        std::string address;
        std::string previous;
    };
}
