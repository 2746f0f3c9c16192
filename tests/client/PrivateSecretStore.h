#pragma once

// A desktop secret store of a test's own: a private session bus with the keyring daemon on it, its keyrings in the
// test's folder, unlocked. The session-bus variable points at the bus while it lives.

#include "PrivateSessionBus.h"

#include "platform/SecretStore.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Vornek::Testing
{
    class PrivateSecretStore
    {
    public:
        explicit PrivateSecretStore(const TempFolder& temp) : bus(temp)
        {
            const std::string& address = bus.Address();
            if (address.empty())
                return;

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
            keyringPid = PrivateSessionBus::Spawn(
                {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, environment.data(),
                passwordPipe[0], -1);
            const std::string password = "keyring-password";
            const bool written = write(passwordPipe[1], password.data(), password.size()) ==
                                 static_cast<ssize_t>(password.size());
            close(passwordPipe[1]);
            if (!written)
                return;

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

        ~PrivateSecretStore() { PrivateSessionBus::Stop(keyringPid); }

        PrivateSecretStore(const PrivateSecretStore&) = delete;
        PrivateSecretStore& operator=(const PrivateSecretStore&) = delete;

        bool Ready() const { return ready; }

        // Takes the whole store away, as when the desktop's keyring ends.
        void Stop()
        {
            PrivateSessionBus::Stop(keyringPid);
            bus.Stop();
        }

    private:
        PrivateSessionBus bus;
        pid_t keyringPid = -1;
        bool ready = false;
    };
}
