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
        // A command run last, once every other step has succeeded: a script left to the user records with it what
        // it has installed.
        void EndWith(std::string command);

        // The whole text; in manual mode the script waits for the user at its end.
        std::string Text(bool manual) const;

    private:
        std::string installFolder;
        std::string downloadsFolder;
        std::set<std::string> folders;
        std::vector<std::string> steps;
        std::string lastStep;
    };

    // The header every client script starts with: the interpreter line and stop-at-first-failure.
    std::string ScriptPreamble();
    // A script's end: its last step (none when empty), then in manual mode the two lines that make it wait for the
    // user.
    std::string ScriptEnding(const std::string& lastStep, bool manual);
}
