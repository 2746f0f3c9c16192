#pragma once

// The uninstall: turns the uninstall record into the remove script and runs it (elevated when the install folder
// is not writable) or hands it to the user in manual mode.

namespace Vornek::Client
{
    enum class UninstallOutcome
    {
        NoRecord,     // no record, or its "files" is no array: the user was told and shown the install folder
        NotPrepared,  // the remove folder or the script could not be made; the user was told
        LeftForUser,  // manual mode: the script waits in its opened folder; it removes the record when it has run
        Removed,      // the script ran and succeeded: the record is gone
        Failed,       // the script could not be started or failed: the record and the settings stay as they were
    };

    UninstallOutcome RunUninstall(bool manual);
}
