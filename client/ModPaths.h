#pragma once

// Where the mod browser keeps its files, below the user's data folder: downloaded archives, the unpack folders
// and install records, cached catalogue results and screenshots. Ids are written as decimal integers.

#include "core/WString.h"

namespace Vornek::Client
{
    // Data folder + "/Quorrel".
    WString ModDataFolder();
    WString ModDownloadsFolder();
    // Data folder + "/Quorrel/Mods": the unpack folders, install records and screenshots.
    WString ModsFolder();
    WString ModArchivePath(int id);
    WString ModUnpackFolder(int id);
    WString ModRecordPath(int id);
    WString ModInfoFolder();
    WString ModInfoPath(int id);
    WString ModScreenshotPath(int id);
}
