#include "client/ModPaths.h"

#include "core/Paths.h"

namespace Vornek::Client
{
    namespace
    {
        // Without a data folder every path is empty, so that nothing lands in the root folder.
        WString Below(const WString& folder, const WString& rest)
        {
            return folder.empty() ? WString() : folder + rest;
        }
    }

    WString ModDataFolder()
    {
        return Below(GetPath(PATH_PROGRAMDATA), u"/Quorrel");
    }

    WString ModDownloadsFolder()
    {
        return Below(ModDataFolder(), u"/Downloads");
    }

    WString ModsFolder()
    {
        return Below(ModDataFolder(), u"/Mods");
    }

    WString ModArchivePath(int id)
    {
        return Below(ModDownloadsFolder(), u"/" + WString(id) + u".zip");
    }

    WString ModUnpackFolder(int id)
    {
        return Below(ModsFolder(), u"/" + WString(id));
    }

    WString ModRecordPath(int id)
    {
        return Below(ModsFolder(), u"/" + WString(id) + u".json");
    }

    WString ModInfoFolder()
    {
        return Below(ModDataFolder(), u"/FileInfo");
    }

    WString ModInfoPath(int id)
    {
        return Below(ModInfoFolder(), u"/" + WString(id) + u".json");
    }

    WString ModScreenshotPath(int id)
    {
        return Below(ModsFolder(), u"/" + WString(id) + u".jpg");
    }
}
