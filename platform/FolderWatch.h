#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct inotify_event;

namespace Vornek::Platform
{
    // One change inside a watched folder. Names are relative to the watched folder, with "/" between folders.
    struct FolderChange
    {
        enum Kind
        {
            Created,
            Deleted,
            Modified,
            Renamed, // `name` is the new name, `oldName` the old one
            Lost, // the system dropped changes (its queue overflowed, or a new folder could not be watched)
        };
        Kind kind = Created;
        std::string name;
        std::string oldName;
    };

    // Watches a folder, and all folders below it when asked, including folders that appear later. A name moved
    // within the watched tree is one rename; moved out it is a deletion, moved in a creation. Nothing blocks:
    // changes wait in the system until `Collect` takes them.
    class FolderWatch
    {
    public:
        // Empty when the path is not a folder or the system cannot watch it.
        static std::unique_ptr<FolderWatch> Open(const std::string& folder, bool subtree);
        FolderWatch(const FolderWatch&) = delete;
        FolderWatch& operator=(const FolderWatch&) = delete;
        ~FolderWatch();

        // Every change waiting, in the order the system reported them.
        std::vector<FolderChange> Collect();

    private:
        FolderWatch(int queue, std::string folder, bool subtree);
        // Watches `relative` (and its subfolders with `subtree`); with `reportContents`, reports what already lies
        // in them as created, since it may have appeared before the watch began.
        void WatchFolder(const std::string& relative, bool reportContents, std::vector<FolderChange>& changes);
        void ForgetFolder(const std::string& relative);
        void RenameFolder(const std::string& from, const std::string& to);
        std::string FullPath(const std::string& relative) const;
        // A name moved away, waiting for the other half of its move.
        struct Departure
        {
            uint32_t cookie = 0;
            std::string name;
            bool folder = false;
        };
        void Translate(const ::inotify_event& event, std::vector<FolderChange>& changes,
                       std::vector<Departure>& departures);

        int queue;
        std::string folder;
        bool subtree;
        std::unordered_map<int, std::string> folders; // watch descriptor -> folder relative to the root ("" the root)
    };
}
