#pragma once

// The remove script ("remove.sh"): deletes the shortcuts, the recorded files and then the folders those files
// lived in, each only when it is empty, deepest first. Nothing else is removed: no folder the install did not use,
// no file the record does not name.

#include "core/WString.h"

#include <string>
#include <vector>

namespace Vornek::Client
{
    class RemoveScript
    {
    public:
        explicit RemoveScript(WString installFolder);

        // A shortcut the script deletes (only when it exists now).
        void AddShortcut(const WString& path);
        // Takes one record entry through the checks: an entry with ".." is skipped silently; one with a character
        // outside the record's characters is reported (`Illegal character "c" detected in uninstall file(entry)`)
        // and skipped; an entry that is not an existing file in the install folder gets no line.
        void AddRecordEntry(const std::string& entry);
        // A command run last, once every other step has succeeded (see `InstallScript::EndWith`).
        void EndWith(std::string command);

        std::string Text(bool manual) const;

    private:
        WString installFolder;
        std::vector<std::string> shortcuts;
        std::vector<std::string> files;
        // Every entry that passed the checks, existing or not: the folders that held them are removed when empty.
        std::vector<std::string> folders;
        std::string lastStep;
    };
}
