/*
 * Runs the start-up check on a worker thread that fills the outcome, which Collect hands over once
 * the thread has finished.
 */
#include "client/VersionCheck.h"

#include "core/Thread.h"
#include "platform/WebTransfer.h"

namespace Vornek::Client
{
    VersionCheck::~VersionCheck()
    {
        // The worker writes to this object's outcome, so the object must not go away before it
        // ends.
        if (thread)
            thread->Wait();
    }

    void VersionCheck::Start()
    {
        if (thread)
            return;
        thread = CreateThread(
            [this] {
                outcome.verdict = CheckClientVersion(outcome.channel);
                outcome.transfersReady = Platform::InitialiseWebTransfers();
            },
            true);
    }

    std::optional<VersionCheck::Outcome> VersionCheck::Collect()
    {
        if (!thread || thread->GetState() != Thread::Finished)
            return std::nullopt;
        // Dropping the thread makes the next Collect return empty.
        thread.reset();
        return outcome;
    }
}
