/*
 * Works out where the install and uninstall keep their files, and does the small file tasks around
 * them. The paths build on each other: the product folder holds "Temp", which holds "Update" and
 * "Remove", and "Update" holds the downloads in "Files". Closing "Temp" to other users therefore
 * covers everything below it. Callers make a folder with `MakePrivateFolder` before they save
 * scripts or downloads there.
 */
#include "client/InstallFolders.h"

#include "client/ClientHelpers.h"
#include "client/ClientSettings.h"
#include "client/ClientState.h"
#include "core/FileOperations.h"
#include "core/FileQueries.h"
#include "client/ShellHelpers.h"
#include "core/Paths.h"
#include "core/Print.h"
#include "platform/FileReplacement.h"
#include "platform/ProcessLaunch.h"
#include "platform/SpecialFolders.h"

namespace Vornek::Client
{
    namespace
    {
        // Octal permission bits: 0700 lets the owner list, change and enter a folder, 0600 lets
        // the owner read and write a file, and both give group and others nothing.
        const int userOnlyFolder = 0700;
        const int userOnlyFile = 0600;
        const char* const shortcutName = "/Vornek.desktop";

        WString TempFolder()
        {
            return PathBelow(ProductFolder(), WString("/Temp"));
        }
    }

    WString UpdateFolder()
    {
        return PathBelow(TempFolder(), WString("/Update"));
    }

    WString DownloadsFolder()
    {
        return PathBelow(UpdateFolder(), WString("/Files"));
    }

    WString RemoveFolder()
    {
        return PathBelow(TempFolder(), WString("/Remove"));
    }

    WString UninstallRecordFile()
    {
        return PathBelow(ProductFolder(), WString("/uninstall.json"));
    }

    WString InstallFolder()
    {
        if (settings.is_object())
        {
            const auto found = settings.find("editorInstallPath");
            // An empty text is treated like a missing setting and falls through to the current
            // folder.
            if (found != settings.end() && found->is_string() && !found->get<std::string>().empty())
                return WString(found->get<std::string>());
        }
        return CurrentDir();
    }

    WString EditorProgramIn(const WString& installFolder)
    {
        return installFolder + WString("/Editor");
    }

    bool LaunchEditor()
    {
        // Resolved once, so the program path and the working folder agree.
        const WString folder = RealPath(InstallFolder());
        const WString program = EditorProgramIn(folder);
        if (Platform::StartDetachedProcess(Core::NativePath(program), {}, Core::NativePath(folder)))
            return true;
        Print("Error: Failed to launch \"" + program.ToUtf8String() + "\"");
        return false;
    }

    WString LauncherIcon()
    {
        return AppDir() + WString("/UI/Icons/Client/vornek.svg");
    }

    bool MakePrivateFolder(const WString& folder)
    {
        const WString temp = TempFolder();
        if (temp.empty() || folder.empty())
            return false;
        // Type 2 is a folder and type 1 a file, as the deletions in `ClearUpdateFiles` show.
        if (FileType(temp, false) != 2)
            CreateDir(temp, true);
        // Set on each call, also when "Temp" existed already with wider permissions, and before
        // `folder` is made inside it.
        SetFilePermissions(temp, userOnlyFolder);
        if (FileType(folder, false) != 2)
            CreateDir(folder, true);
        // Judged by what is there now, so a folder that existed before also counts as success.
        return FileType(folder, false) == 2;
    }

    bool IsFolderWritable(const WString& path)
    {
        const WString base = RealPath(path);
        for (int n = 1;; ++n)
        {
            const WString probe = base + WString("/test") + WString(n) + WString(".txt");
            // A taken name is passed over, so the probe never overwrites or deletes a file of the
            // user's: with "test1.txt" present it tries "test2.txt".
            if (FileType(probe, false) != 0)
                continue;
            if (!CreateFile(probe))
                return false;
            DeleteFile(probe);
            return true;
        }
    }

    bool SavePrivateText(const WString& path, const std::string& text)
    {
        Platform::FileReplacement file(Core::NativePath(path));
        file.SetMode(userOnlyFile);
        // The commit is reached only when the file opened and the whole text was written. The mode
        // is set before any text goes in.
        return file.IsOpen() && file.Write(text.data(), text.size()) && file.Commit();
    }

    WString DesktopShortcut()
    {
        // The desktop folder is the user's XDG one; a user without a desktop has it missing, or set to the home
        // folder (which is how the user folders' settings switch it off).
        const WString desktop = GetPath(PATH_DESKTOP);
        // Both paths are resolved before the comparison, so a different spelling of the home
        // folder still matches.
        if (desktop.empty() || FileType(desktop, true) != 2 || Core::ResolvedPath(desktop) == Core::ResolvedPath(Core::PathFromNative(Platform::GetSpecialFolder(Platform::SpecialFolder::Home))))
            return WString();
        return desktop + WString(shortcutName);
    }

    WString MenuShortcut()
    {
        return GetProgramsFolder(false) + WString(shortcutName);
    }

    void ClearUpdateFiles()
    {
        const WString downloads = DownloadsFolder();
        // With an empty base, the paths built below would start at the root of the file system.
        if (downloads.empty())
            return;
        for (const WString& name : LoadDir(downloads, false))
        {
            const WString path = downloads + WString("/") + name;
            // Entries that are neither file nor folder are left alone, and the downloads folder
            // itself stays.
            const int type = FileType(path, false);
            if (type == 1)
                DeleteFile(path);
            else if (type == 2)
                DeleteDir(path, true);
        }
    }
}
