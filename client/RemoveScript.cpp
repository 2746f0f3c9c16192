/*
 * Builds the text of a shell script that takes an installation away again. The add methods check
 * each path against the disk as it is at that moment and collect what passes, and Text turns the
 * collected lists into commands without changing them, so it has to come after the adds. Files are
 * deleted before folders, since a folder can only go once it is empty.
 */
#include "client/RemoveScript.h"

#include "client/InstallNames.h"
#include "client/InstallScript.h"
#include "core/FileQueries.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"

#include <algorithm>
#include <set>

namespace Vornek::Client
{
    namespace
    {
        std::size_t Depth(const std::string& folder)
        {
            return std::count(folder.begin(), folder.end(), '/');
        }

        // Every folder that holds a recorded file, deepest first, so each is empty by the time it is removed.
        std::vector<std::string> FoldersDeepestFirst(const std::vector<std::string>& files)
        {
            std::set<std::string> folders;
            // The inner loop climbs to the top: "a/b/c.txt" gives "a/b", then "a", and stops when
            // no folder part is left. The set drops folders shared by several files.
            for (const std::string& file : files)
                for (std::string folder = FolderPartOf(file); !folder.empty(); folder = FolderPartOf(folder))
                    folders.insert(folder);
            std::vector<std::string> ordered(folders.begin(), folders.end());
            // A parent has fewer slashes than its children, so it lands after them: "a/b" counts
            // 1, "a" counts 0. Equal depths keep the set's alphabetical order.
            std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
                return Depth(a) > Depth(b);
            });
            return ordered;
        }
    }

    RemoveScript::RemoveScript(WString installFolder) : installFolder(std::move(installFolder)) {}

    void RemoveScript::AddShortcut(const WString& path)
    {
        if (FileType(path, false) == 1)
            shortcuts.push_back(Core::NativePath(path));
    }

    void RemoveScript::AddRecordEntry(const std::string& entry)
    {
        if (entry.find("..") != std::string::npos)
            return;
        if (const auto illegal = FirstIllegalCharacter(entry))
        {
            Notify(WString("Illegal character \"") + WString::FromUtf8Lossy(std::string(1, *illegal)) +
                       WString("\" detected in uninstall file(") + WString::FromUtf8Lossy(entry) + WString(")"),
                   WString("Error"), true);
            return;
        }
        std::string relative = entry;
        // "/bin/app" becomes "bin/app"; an entry of slashes alone becomes empty before the next
        // check sees it.
        relative.erase(0, relative.find_first_not_of('/'));
        if (!IsSafeRelativeName(relative))
            return;
        folders.push_back(relative);
        if (FileType(installFolder + WString("/") + WString(relative), false) == 1)
            files.push_back(relative);
    }

    void RemoveScript::EndWith(std::string command)
    {
        lastStep = std::move(command);
    }

    std::string RemoveScript::Text(bool manual) const
    {
        std::string text = ScriptPreamble();
        text += "# Directory where program is installed\n";
        text += "INSTALLPATH=" + ShellQuoted(Core::NativePath(installFolder)) + "\n\n";
        text += "# Delete shortcuts\n";
        for (const std::string& shortcut : shortcuts)
            text += "rm -f " + ShellQuoted(shortcut) + "\n";
        text += "\n# Delete installed files\n";
        for (const std::string& file : files)
            text += "rm -f " + ShellPathIn("INSTALLPATH", file) + "\n";
        text += "\n# Remove the folders the installation left empty\n";
        // rmdir refuses a folder that still holds something, and "|| :" turns that refusal into
        // success so that the script carries on.
        for (const std::string& folder : FoldersDeepestFirst(folders))
            text += "rmdir " + ShellPathIn("INSTALLPATH", folder) + " 2>/dev/null || :\n";
        return text + ScriptEnding(lastStep, manual);
    }
}
