/*
 * Builds each path on top of a folder function, so ModDataFolder is the one root and a change
 * there moves all the others.
 */
#include "client/ModPaths.h"

#include "client/ClientHelpers.h"
#include "core/Paths.h"

namespace Vornek::Client
{
    WString ModDataFolder()
    {
        return PathBelow(GetPath(PATH_PROGRAMDATA), u"/Quorrel");
    }

    WString ModDownloadsFolder()
    {
        return PathBelow(ModDataFolder(), u"/Downloads");
    }

    WString ModsFolder()
    {
        return PathBelow(ModDataFolder(), u"/Mods");
    }

    WString ModArchivePath(int id)
    {
        return PathBelow(ModDownloadsFolder(), u"/" + WString(id) + u".zip");
    }

    // For id 42 this is "Mods/42", beside the record "42.json" and the screenshot "42.jpg".
    WString ModUnpackFolder(int id)
    {
        return PathBelow(ModsFolder(), u"/" + WString(id));
    }

    WString ModRecordPath(int id)
    {
        return PathBelow(ModsFolder(), u"/" + WString(id) + u".json");
    }

    WString ModInfoFolder()
    {
        return PathBelow(ModDataFolder(), u"/FileInfo");
    }

    // Has the same file name as the install record; only the folder keeps the two apart.
    WString ModInfoPath(int id)
    {
        return PathBelow(ModInfoFolder(), u"/" + WString(id) + u".json");
    }

    WString ModScreenshotPath(int id)
    {
        return PathBelow(ModsFolder(), u"/" + WString(id) + u".jpg");
    }
}
