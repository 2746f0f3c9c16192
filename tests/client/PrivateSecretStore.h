#pragma once

// A desktop secret store of a test's own: a private session bus (no service activation, so nothing of the real
// desktop starts) with the keyring daemon on it, its keyrings in the test's folder, unlocked.
// The session-bus variable points at it while it lives.

#include "platform/SecretStore.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Vornek::Testing
{
    class PrivateSecretStore
    {
    public:
        explicit PrivateSecretStore(const TempFolder& temp)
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

            std::vector<std::string> variables{"DBUS_SESSION_BUS_ADDRESS=" + address,
                                               "XDG_DATA_HOME=" + temp.MakeFolder("keyring-data"),
                                               "XDG_RUNTIME_DIR=" + temp.MakeFolder("keyring-run"),
                                               "HOME=" + temp.Path(), "PATH=/usr/bin:/bin"};
            std::vector<char*> environment;
            for (std::string& variable : variables)
                environment.push_back(variable.data());
            environment.push_back(nullptr);
            // The password read from the standard input makes the login keyring, the default one, and unlocks it.
            // The daemon reads it up to the end of its input, so no child may hold the pipe's writing end.
            int passwordPipe[2];
            if (pipe2(passwordPipe, O_CLOEXEC) != 0)
                return;
            keyringPid = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                               environment.data(), passwordPipe[0], -1);
            const std::string password = "keyring-password";
            const bool written = write(passwordPipe[1], password.data(), password.size()) ==
                                 static_cast<ssize_t>(password.size());
            close(passwordPipe[1]);
            if (!written)
                return;

            previous = getenv("DBUS_SESSION_BUS_ADDRESS") ? getenv("DBUS_SESSION_BUS_ADDRESS") : "";
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
            // The daemon takes its name on the bus a moment after it starts.
            for (int i = 0; i < 100 && !ready; ++i)
            {
                ready = Platform::StoreSecret("vornek-test", "probe", "probe", "probe");
                if (!ready)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (ready)
                Platform::ClearSecret("vornek-test", "probe");
        }

        ~PrivateSecretStore()
        {
            if (!address.empty())
                setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
            Stop(keyringPid);
            Stop(busPid);
        }

        PrivateSecretStore(const PrivateSecretStore&) = delete;
        PrivateSecretStore& operator=(const PrivateSecretStore&) = delete;

        bool Ready() const { return ready; }

        // Takes the whole store away, as when the desktop's keyring ends.
        void Stop()
        {
            Stop(keyringPid);
            Stop(busPid);
        }

    private:
        static pid_t Spawn(const std::vector<std::string>& arguments, char** environment, int input, int output)
        {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            if (input >= 0)
                posix_spawn_file_actions_adddup2(&actions, input, 0);
            // Never the test's own output: a daemon left behind by a failed test would hold it open.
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

        pid_t busPid = -1;
        pid_t keyringPid = -1;
        std::string address;
        std::string previous;
        bool ready = false;
    };
}
