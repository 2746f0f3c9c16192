#pragma once

#include "client/AppInfo.h"
#include "core/String.h"

#include <memory>
#include <optional>

namespace Vornek
{
    class Thread;
}

namespace Vornek::Client
{
    // The start-up check of this client's version against the site, with the transfer library's preparation, on a
    // worker thread: the client starts it once its window is up, so the window waits neither for the transfer
    // library (and the libraries it brings) nor for the site's reply.
    class VersionCheck
    {
    public:
        struct Outcome
        {
            VersionVerdict verdict = VersionVerdict::Unknown;
            // The site's default release channel, empty when it named none.
            String channel;
            // False when the transfer library cannot be used.
            bool transfersReady = false;
        };

        VersionCheck() = default;
        VersionCheck(const VersionCheck&) = delete;
        VersionCheck& operator=(const VersionCheck&) = delete;
        // Waits for a check still running.
        ~VersionCheck();

        void Start();
        // The outcome once, when the check has finished; empty before, and after it was collected.
        std::optional<Outcome> Collect();

    private:
        std::shared_ptr<Thread> thread;
        // Written by the worker only, read once it has finished.
        Outcome outcome;
    };
}
