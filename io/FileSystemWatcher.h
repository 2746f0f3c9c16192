#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <memory>

namespace sol
{
    class state;
}

namespace Vornek::Platform
{
    class FolderWatch;
}

namespace Vornek
{
    class Timer;

    // Watches a folder (and by default its subfolders) and emits one event per change, with the watcher as source:
    // EVENT_FILECREATE, EVENT_FILEDELETE, EVENT_FILECHANGE with the full path as text, and EVENT_FILERENAME with
    // the new path immediately followed by the old one, data being the new path's length in UTF-16 units. A 500 ms
    // engine timer drives it on the main thread; its listener keeps the watcher alive.
    // When the system drops changes, the watcher prints a warning and emits EVENT_FILECHANGE for the folder whose
    // changes were lost, so that a listener can read it again.
    class FileSystemWatcher : public Object
    {
    public:
        FileSystemWatcher();
        FileSystemWatcher(const FileSystemWatcher&) = delete;
        FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;
        ~FileSystemWatcher() override;

        // Emits the events of every change waiting; nothing blocks.
        virtual void Update();

        const WString& GetPath() const { return path; }
        bool WatchesSubtree() const { return subtree; }

        // Publishes "FileSystemWatcherClass" and "CreateFileSystemWatcher".
        static void BindClass(sol::state* lua);

    private:
        friend std::shared_ptr<FileSystemWatcher> CreateFileSystemWatcher(const WString& path, bool subtree);
        WString FullPath(const std::string& name) const;

        std::unique_ptr<Platform::FolderWatch> watch;
        std::shared_ptr<Timer> timer;
        bool subtree = true;
        WString path;
    };

    // Empty when nothing is at the path, it is not a folder, or it cannot be watched.
    std::shared_ptr<FileSystemWatcher> CreateFileSystemWatcher(const WString& path, bool subtree = true);
}
