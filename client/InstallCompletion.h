#pragma once

// The main thread's end of an install job whose worker succeeded: the note and the script in the update folder,
// the uninstall record, the shortcuts, and the script's run (elevated when the install folder is not writable) or
// its hand-over to the user in manual mode.

#include <cstdint>
#include <optional>

namespace Vornek::Client
{
    class InstallJob;

    enum class InstallOutcome
    {
        Installed,   // the script ran and succeeded
        LeftForUser, // manual mode: the script waits in its folder, which was opened; it records the installation
        Failed,      // the script could not be saved or started, or it failed; "Installation failed." was shown
    };

    // `channelTime` is the time of the job's channel as the service last listed it. The uninstall record and the
    // settings ("installChannel", "lastUpdateTime", "editorInstallPath") change only once the script succeeded: at
    // once when it ran here, and in manual mode when the user has run it (the script moves the record into place;
    // see `TakeInstalledUpdate`). A failed run leaves them as they were.
    InstallOutcome CompleteInstall(InstallJob& job, bool manual, std::optional<uint64_t> channelTime);
}
