#pragma once

// Where the install and uninstall keep their files, and the install folder itself.

#include "core/WString.h"

#include <string>

namespace Vornek::Client
{
    // The folders and the record below are empty when there is no product folder (ProductFolder()).
    // ProductFolder() + "/Temp/Update": the install script and its note.
    WString UpdateFolder();
    // UpdateFolder() + "/Files": the downloads, kept between jobs so current files are not fetched again.
    WString DownloadsFolder();
    // ProductFolder() + "/Temp/Remove": the remove script and its note.
    WString RemoveFolder();
    // ProductFolder() + "/uninstall.json": the uninstall record.
    WString UninstallRecordFile();

    // The folder the engine is installed in: the settings' "editorInstallPath" when it is a text, otherwise the
    // current folder. Launch, shortcuts and uninstall all use it.
    WString InstallFolder();
    // The editor program inside an install folder.
    WString EditorProgramIn(const WString& installFolder);
    // Starts the editor of the install folder in that folder, with an argument vector; false (and an "Error:" line)
    // when it cannot be started.
    bool LaunchEditor();
    // The picture the editor's launchers show: the logo among the client's data files beside its program.
    WString LauncherIcon();

    // Makes `folder` (recursively) and leaves the product's "Temp" folder writable by the user alone, so no other
    // user can change a script before it runs. False when the folder is missing afterwards, or when there is no
    // product folder (nothing is made then).
    bool MakePrivateFolder(const WString& folder);
    // Whether a file can be created in the folder: creates and deletes the first free "test<n>.txt" in it.
    bool IsFolderWritable(const WString& path);
    // Writes a text file readable and writable by the user alone, replacing the old one whole; false on failure.
    bool SavePrivateText(const WString& path, const std::string& text);
    // The shortcut on the desktop (empty when the user has no desktop folder) and the one in the applications menu.
    WString DesktopShortcut();
    WString MenuShortcut();
    // Deletes everything inside the downloads folder (nothing without a product folder).
    void ClearUpdateFiles();
}
