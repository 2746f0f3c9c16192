#pragma once

// The install script ("patch.sh"): a POSIX sh script that makes the install folders, moves the downloaded files into
// place and unpacks the archives, in the order they were added. Every name is a checked install name and every
// path is single-quoted, so nothing in a name or folder can change what the script does. The script stops at the
// first step that fails and then ends with that step's non-zero status.

#include <set>
#include <string>
#include <vector>

namespace Vornek::Client
{
    class InstallScript
    {
    public:
        InstallScript(std::string installFolder, std::string downloadsFolder);

        // The folder that will hold `installName` ("" for the top of the install folder).
        void AddFolderOf(const std::string& installName);
        void AddMove(const std::string& installName);
        // Unpacks the archive into its own folder; with `keepTimes` the files keep the times stored in the archive,
        // otherwise they take the time of unpacking.
        void AddUnpack(const std::string& installName, bool keepTimes);

        // The whole text; in manual mode the script waits for the user at its end.
        std::string Text(bool manual) const;

    private:
        std::string installFolder;
        std::string downloadsFolder;
        std::set<std::string> folders;
        std::vector<std::string> steps;
    };

    // The header every client script starts with: the interpreter line and stop-at-first-failure.
    std::string ScriptPreamble();
    // The two lines that make a script wait for the user in manual mode.
    std::string ScriptWaitForUser();
}
