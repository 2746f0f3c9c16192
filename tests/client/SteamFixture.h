#pragma once

// A fake Steam installation in a test's temporary home: Steam's registry file naming its folder, a library list
// with two libraries, the game's manifest in the second, the game folder with its base folder "id1" and a pak, and
// a "steam.sh" that writes the arguments it was started with, one a line, to "launched.txt".

#include "platform/SpecialFolders.h"
#include "tests/support/TempFolder.h"

#include "GeneratedFiles.h"

#include <sys/stat.h>

#include <string>

namespace Vornek::Testing
{
    struct FakeSteam
    {
        explicit FakeSteam(const TempFolder& temp) : temp(temp) {}

        std::string SteamFolder() const { return temp.Path("Steam"); }
        std::string Library() const { return temp.Path("Games/SteamLibrary"); }
        std::string GameFolder() const { return Library() + "/steamapps/common/Quake/rerelease"; }
        std::string LaunchLog() const { return temp.Path("launched.txt"); }

        void WriteRegistry(const std::string& installPath) const
        {
            temp.Write("Home/.steam/registry.vdf", "\"Registry\"\n{\n\t\"HKLM\"\n\t{\n\t\t\"Software\"\n\t\t{\n"
                       "\t\t\t\"Wow6432Node\" { \"Valve\" { \"Steam\" { \"InstallPath\" \"" + installPath + "\" } } }\n"
                       "\t\t}\n\t}\n\t\"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" {\n"
                       "\t\t\"SteamPath\" \"" + installPath + "\"\n\t\t\"Language\" \"english\"\n"
                       "\t\t\"RunningAppID\" \"0x910\"\n\t\t\"Negative\" \"-7\"\n\t\t\"Big\" \"4294967295\"\n"
                       "\t\t\"Huge\" \"9223372036854775807\"\n\t\t\"TooBig\" \"4294967296\"\n"
                       "\t\t\"Words\" \"12 apples\"\n\t} } } }\n}\n");
        }

        void WriteManifest(const std::string& library, const std::string& body) const
        {
            temp.Write(library.substr(temp.Path().size() + 1) + "/steamapps/appmanifest_2310.acf", body);
        }

        // The whole installation, the game in the second library.
        void Install() const
        {
            WriteRegistry(SteamFolder());
            temp.Write("Steam/steamapps/libraryfolders.vdf",
                       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + SteamFolder() +
                       "\"\n\t\t\"apps\" { \"228980\" \"1\" }\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + Library() +
                       "\"\n\t}\n}\n");
            temp.Write("Steam/steamapps/appmanifest_228980.acf", "\"AppState\" { \"installdir\" \"Redist\" }\n");
            WriteManifest(Library(), "\"AppState\"\n{\n\t\"appid\"\t\t\"2310\"\n\t\"name\"\t\t\"Quake\"\n"
                                     "\t\"installdir\"\t\t\"Quake\"\n}\n");
            temp.Write(GameFolder().substr(temp.Path().size() + 1) + "/id1/pak0.pak",
                       DevService::MakePackArchive({{"maps/e1m1.bsp", "BSP e1m1"}}));
            const std::string script = temp.Write(
                "Steam/steam.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + LaunchLog() +
                                      ".part' && mv '" + LaunchLog() + ".part' '" + LaunchLog() + "'\n");
            chmod(script.c_str(), 0755);
        }

        const TempFolder& temp;
    };
}
