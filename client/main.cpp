/*
 * Starts the desktop client, or prints the usage text when help is asked for.
 */
#include "client/ClientMain.h"

#include <cstdio>
#include <string_view>

namespace
{
    const char* const usage =
        "Usage: vornek\n"
        "The desktop client: signs in to the community site, installs, updates and starts the editor, and installs\n"
        "mods. It takes no options; what it keeps lies in \"clientsettings.json\" in its folder \"Vornek\" under the\n"
        "data folder (XDG_DATA_HOME, ~/.local/share when unset). Lua scripts run in the engine's console:\n"
        "\"vornek-console --help\" lists its options.\n"
        "  --help  prints this and ends\n";

    // Looks at each argument after the program name, so the option counts in any position; it must
    // match whole, and "--helpme" does not. Other arguments are ignored without a message.
    bool AsksForHelp(int argc, char** argv)
    {
        for (int n = 1; n < argc; ++n)
            if (const std::string_view argument = argv[n]; argument == "--help" || argument == "-h")
                return true;
        return false;
    }
}

// The desktop client. It reads no command line apart from "--help": scripts run in the engine's console
// (vornek-console).
int main(int argc, char** argv)
{
    // Answered before RunClient, so asking for help starts nothing of the client and ends with
    // status 0.
    if (AsksForHelp(argc, argv))
    {
        std::fputs(usage, stdout);
        return 0;
    }
    return Vornek::Client::RunClient();
}
