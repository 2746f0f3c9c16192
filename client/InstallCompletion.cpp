/*
 * Finishes an install on the main thread once the worker has built the script and the file list.
 * It writes the note and the script into the private update folder, makes the shortcuts, and then
 * either runs the script or opens it for the user. The uninstall record and the settings are
 * written here only after the script has returned 0. In manual mode the prepared record waits
 * beside the script, whose last command moves it into place.
 */
#include "client/InstallCompletion.h"

#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "client/InstallFolders.h"
#include "client/InstallJob.h"
#include "client/InstallNames.h"
#include "client/ShellHelpers.h"
#include "client/UninstallRecord.h"
#include "core/Desktop.h"
#include "core/JsonFiles.h"
#include "core/MessageBoxes.h"
#include "core/Paths.h"
#include "platform/ScriptRun.h"

namespace Vornek::Client
{
    namespace
    {
        const char* const readme = "Run \"patch.sh\" as administrator to complete the installation. You should leave "
                                   "the contents of this folder as-is to minimize redundant downloads.\n";

        bool WantsDesktopShortcut()
        {
            // A missing or non-boolean setting counts as yes.
            const auto found = settings.find("desktopShortcut");
            return found == settings.end() || !found->is_boolean() || found->get<bool>();
        }

        void CreateShortcuts(const WString& installFolder)
        {
            const WString editor = EditorProgramIn(installFolder);
            const WString icon = LauncherIcon();
            const WString desktop = DesktopShortcut();
            // An empty desktop path means there is nowhere to put the shortcut, which is not
            // reported as a failure.
            const bool desktopFailed =
                WantsDesktopShortcut() && !desktop.empty() && !CreateShortcut(editor, desktop, WString(), icon);
            const bool menuFailed = !CreateShortcut(editor, MenuShortcut(), WString(), icon);
            if (desktopFailed && menuFailed)
                Notify(WString("Failed to create shortcuts."), WString("Error"), true);
            else if (desktopFailed)
                Notify(WString("Failed to create desktop shortcut."), WString("Error"), true);
            else if (menuFailed)
                Notify(WString("Failed to create start menu shortcut."), WString("Error"), true);
        }

        void RememberInstall(const InstallJob& job, std::optional<uint64_t> channelTime)
        {
            // A string key can be set only on an object (or null), so any other value is replaced
            // before the assignments.
            if (!settings.is_object())
                settings = nlohmann::json::object();
            settings["installChannel"] = job.version.ToUtf8String();
            settings["editorInstallPath"] = job.installPath.ToUtf8String();
            // Without a channel time the earlier "lastUpdateTime" stays as it was.
            if (channelTime)
                settings["lastUpdateTime"] = *channelTime;
            SaveSettings();
        }

        InstallOutcome Failed()
        {
            Notify(WString("Installation failed."), WString("Error"), true);
            return InstallOutcome::Failed;
        }
    }

    InstallOutcome CompleteInstall(InstallJob& job, bool manual, std::optional<uint64_t> channelTime)
    {
        const WString updateFolder = UpdateFolder();
        const WString scriptPath = updateFolder + WString("/patch.sh");
        // The script is missing when the worker stopped before creating it. The folder must be
        // private before a script that may run elevated is written into it.
        if (!job.script || !MakePrivateFolder(updateFolder))
            return Failed();
        // The result is ignored on purpose: the install does not depend on the note.
        SavePrivateText(updateFolder + WString("/README.txt"), readme);

        // Built in memory now, but saved only at the end, so a failed run leaves the old record in
        // place.
        nlohmann::json record = MergedUninstallRecord(job.files);
        if (manual)
        {
            // Nothing is installed until the user has run the script: the script puts the record in place as its
            // last step, and the settings take the update from it then (`TakeInstalledUpdate`).
            const WString prepared = updateFolder + WString("/uninstall.json");
            NameInstalledUpdate(record, job.version.ToUtf8String(), channelTime, job.installPath.ToUtf8String());
            if (!SaveJson(record, prepared))
                return Failed();
            // Must come before the script's text is taken below, or the move would be missing from
            // the saved file. Both paths are quoted for the shell.
            job.script->EndWith("mv -f " + ShellQuoted(Core::NativePath(prepared)) + " " +
                                ShellQuoted(Core::NativePath(UninstallRecordFile())));
        }
        if (!SavePrivateText(scriptPath, job.script->Text(manual)))
            return Failed();
        // A shortcut that fails is shown to the user but does not change the outcome.
        CreateShortcuts(job.installPath);
        if (manual)
        {
            OpenDir(scriptPath);
            return InstallOutcome::LeftForUser;
        }
        const bool elevated = !IsFolderWritable(job.installPath);
        // Any result but 0 returns before the record and the settings are touched.
        if (Platform::RunScript(Core::NativePath(scriptPath), elevated) != 0)
            return Failed();
        SaveUninstallRecord(record);
        RememberInstall(job, channelTime);
        return InstallOutcome::Installed;
    }
}
