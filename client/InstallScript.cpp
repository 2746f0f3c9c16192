/*
 * Collects folders and shell commands and renders them as one sh script. The Add calls only
 * record. Text then writes the two path variables, the mkdir lines, the steps and the ending.
 * Folders come before steps whatever the call order, so AddFolderOf may follow the AddMove or
 * AddUnpack that needs the folder. It must still be called, since neither of those records a
 * folder itself.
 */
#include "client/InstallScript.h"

#include "client/InstallNames.h"

namespace Vornek::Client
{
    std::string ScriptPreamble()
    {
        return "#!/bin/sh\nset -e\n";
    }

    std::string ScriptEnding(const std::string& lastStep, bool manual)
    {
        std::string text;
        if (!lastStep.empty())
            text += "\n# Record what was done\n" + lastStep + "\n";
        // Under "set -e" a read that meets end of input would end the script as failed; "|| :"
        // keeps its status zero.
        if (manual)
            text += "\n# Wait for user\nprintf 'Press Enter to continue . . . '; read -r answer || :\n";
        return text;
    }

    InstallScript::InstallScript(std::string installFolder, std::string downloadsFolder)
        : installFolder(std::move(installFolder)), downloadsFolder(std::move(downloadsFolder))
    {
    }

    void InstallScript::AddFolderOf(const std::string& installName)
    {
        // The set folds names that share a folder into one mkdir line.
        folders.insert(FolderPartOf(installName));
    }

    void InstallScript::AddMove(const std::string& installName)
    {
        steps.push_back("mv -f " + ShellPathIn("TEMPPATH", installName) + " " + ShellPathIn("INSTALLPATH", installName));
    }

    void InstallScript::AddUnpack(const std::string& installName, bool keepTimes)
    {
        // "-o" overwrites without asking, so unzip doesn't stop at a prompt.
        steps.push_back(std::string("unzip -o -q") + (keepTimes ? "" : " -DD") + " " +
                        ShellPathIn("TEMPPATH", installName) + " -d " +
                        ShellPathIn("INSTALLPATH", FolderPartOf(installName)));
    }

    void InstallScript::EndWith(std::string command)
    {
        lastStep = std::move(command);
    }

    std::string InstallScript::Text(bool manual) const
    {
        std::string text = ScriptPreamble();
        text += "# Directory where program will be installed\n";
        text += "INSTALLPATH=" + ShellQuoted(installFolder) + "\n\n";
        text += "# Directory where temporary files are stored\n";
        text += "TEMPPATH=" + ShellQuoted(downloadsFolder) + "\n\n";
        text += "# Create directory structure\n";
        for (const std::string& folder : folders)
            text += "mkdir -p " + ShellPathIn("INSTALLPATH", folder) + "\n";
        text += "\n# Move and extract files\n";
        for (const std::string& step : steps)
            text += step + "\n";
        return text + ScriptEnding(lastStep, manual);
    }
}
