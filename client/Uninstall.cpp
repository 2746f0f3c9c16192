/*
 * Removes an installation by writing a shell script from the uninstall record and either running
 * it or leaving it to the user. RunUninstall reads the record, prepares a private folder, fills
 * the script with shortcuts and recorded files, and saves it before anything is removed from the
 * install folder. The record outlives each failure, since it is the only list of what was
 * installed; it goes after a successful run, deleted by Forget or, in manual mode, by the script's
 * own last command.
 */
#include "client/Uninstall.h"

#include "client/ClientState.h"
#include "client/InstallFolders.h"
#include "client/InstallNames.h"
#include "client/RemoveScript.h"
#include "core/Desktop.h"
#include "core/FileOperations.h"
#include "core/JsonFiles.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "platform/ScriptRun.h"

namespace Vornek::Client
{
    namespace
    {
        const char* const readme = "Run \"remove.sh\" as administrator to uninstall the installation. It's safe to "
                                   "delete this folder when you are done uninstalling the program.\n";

        // Called only after the script has succeeded. Besides the record it resets the update time
        // to 0 and drops the install path, so the settings no longer describe an installed editor.
        void Forget()
        {
            DeleteFile(UninstallRecordFile());
            if (!settings.is_object())
                settings = nlohmann::json::object();
            settings["lastUpdateTime"] = 0;
            settings.erase("editorInstallPath");
        }
    }

    UninstallOutcome RunUninstall(bool manual)
    {
        const WString installFolder = InstallFolder();
        const nlohmann::json record = LoadJson(UninstallRecordFile());
        // The empty iterator only gives the expression a value when the record is no object; the
        // test below then stops at its first condition and never compares it.
        const auto files = record.is_object() ? record.find("files") : nlohmann::json::const_iterator();
        if (!record.is_object() || files == record.end() || !files->is_array())
        {
            Notify(WString("Uninstall info was not found for this application. Please manually delete its folder "
                           "and shortcut."),
                   WString("Error"), true);
            OpenDir(installFolder + WString("/"));
            return UninstallOutcome::NoRecord;
        }
        const WString folder = RemoveFolder();
        if (!MakePrivateFolder(folder))
        {
            Notify(WString("Failed to create temporary folder."), WString("Error"), true);
            return UninstallOutcome::NotPrepared;
        }
        RemoveScript script(installFolder);
        script.AddShortcut(DesktopShortcut());
        script.AddShortcut(MenuShortcut());
        // Entries that are not strings are passed over, so one bad entry does not stop the
        // uninstall.
        for (const nlohmann::json& entry : *files)
            if (entry.is_string())
                script.AddRecordEntry(entry.get<std::string>());
        const WString scriptPath = folder + WString("/remove.sh");
        // A script left to the user forgets the installation itself once it has removed it; until then the
        // installation is what is on disk.
        if (manual)
            script.EndWith("rm -f " + ShellQuoted(Core::NativePath(UninstallRecordFile())));
        // The text is produced here, so everything the script should do must have been added
        // before this point.
        if (!SavePrivateText(scriptPath, script.Text(manual)))
        {
            Notify(WString("Failed to create uninstall script."), WString("Error"), true);
            return UninstallOutcome::NotPrepared;
        }
        SavePrivateText(folder + WString("/README.txt"), readme);
        ClearUpdateFiles();

        if (manual)
        {
            OpenDir(scriptPath);
            return UninstallOutcome::LeftForUser;
        }
        // Any result other than 0 returns before Forget, which keeps the record for another
        // attempt.
        if (Platform::RunScript(Core::NativePath(scriptPath), !IsFolderWritable(installFolder)) != 0)
        {
            Notify(WString("Uninstall failed."), WString("Error"), true);
            return UninstallOutcome::Failed;
        }
        Forget();
        return UninstallOutcome::Removed;
    }
}
