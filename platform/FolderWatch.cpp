/*
 * Turns inotify events into changes named relative to one watched folder. inotify covers a single
 * folder per watch, so Open walks the subtree and adds a watch for each folder, and the
 * descriptor-to-path map ties an event back to its place. Collect drains the queue through
 * Translate, which reports changes and also keeps that map in step as folders appear, move or
 * vanish. The first half of a move waits in a list until its partner arrives; what is left at the
 * end counts as deleted.
 */
#include "platform/FolderWatch.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vornek::Platform
{
    namespace
    {
        // IN_ONLYDIR is no event but a condition: adding the watch fails when the path is not a
        // folder.
        constexpr uint32_t watchedChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

        bool IsFolder(const std::string& path)
        {
            struct stat info;
            return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }

        struct Entry
        {
            std::string name;
            bool folder = false; // a real folder, not a link to one
        };

        std::vector<Entry> ListEntries(const std::string& path)
        {
            std::vector<Entry> entries;
            DIR* listing = ::opendir(path.c_str());
            if (!listing)
                return entries;
            while (const dirent* found = ::readdir(listing))
            {
                const std::string name = found->d_name;
                if (name == "." || name == "..")
                    continue;
                bool folder = found->d_type == DT_DIR;
                // Some file systems leave the type unset, so the entry is asked directly. lstat
                // keeps a link to a folder from counting as one, which would lead the walk out of
                // the tree or round in a loop.
                if (found->d_type == DT_UNKNOWN)
                {
                    struct stat info;
                    folder = ::lstat((path + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
                }
                entries.push_back({name, folder});
            }
            ::closedir(listing);
            return entries;
        }

        std::string Join(const std::string& folder, const std::string& name)
        {
            return folder.empty() ? name : folder + "/" + name;
        }

        // The slash test keeps siblings apart: "photos/x" lies within "photos", "photos2" does
        // not.
        bool IsWithin(const std::string& path, const std::string& folder)
        {
            return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                                      path[folder.size()] == '/');
        }
    }

    std::unique_ptr<FolderWatch> FolderWatch::Open(const std::string& folder, bool subtree)
    {
        if (!IsFolder(folder))
            return nullptr;
        // Without IN_NONBLOCK, the last read in Collect would wait for the next event instead of
        // ending the loop.
        const int queue = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (queue < 0)
            return nullptr;
        std::unique_ptr<FolderWatch> watch(new FolderWatch(queue, folder, subtree));
        std::vector<FolderChange> ignored;
        // What is already there is not reported. A failure at the root adds no change, so the
        // empty map is the only sign of it.
        watch->WatchFolder("", false, ignored);
        if (watch->folders.empty())
            return nullptr;
        return watch;
    }

    FolderWatch::FolderWatch(int queue, std::string folder, bool subtree)
        : queue(queue), folder(std::move(folder)), subtree(subtree)
    {
    }

    FolderWatch::~FolderWatch()
    {
        ::close(queue);
    }

    std::string FolderWatch::FullPath(const std::string& relative) const
    {
        return relative.empty() ? folder : folder + "/" + relative;
    }

    void FolderWatch::WatchFolder(const std::string& relative, bool reportContents, std::vector<FolderChange>& changes)
    {
        // The root may itself be a link to a folder. Below it, a folder could be swapped for a
        // link between listing and watching, and must not be followed.
        const uint32_t mask = relative.empty() ? watchedChanges : watchedChanges | IN_DONT_FOLLOW;
        const int descriptor = ::inotify_add_watch(queue, FullPath(relative).c_str(), mask);
        if (descriptor < 0)
        {
            // A folder that is already gone needs no watch; any other failure means changes will be missed.
            if (errno != ENOENT && errno != ENOTDIR && !relative.empty())
                changes.push_back({FolderChange::Lost, relative, {}});
            return;
        }
        // The watch is set before the listing, so an entry made in between is not missed, though
        // it may be reported twice. Watching a folder again returns the same descriptor, so a
        // repeated walk merely refreshes its path.
        folders[descriptor] = relative;
        if (!subtree)
            return;
        for (const Entry& entry : ListEntries(FullPath(relative)))
        {
            const std::string name = Join(relative, entry.name);
            if (reportContents)
                changes.push_back({FolderChange::Created, name, {}});
            if (entry.folder)
                WatchFolder(name, reportContents, changes);
        }
    }

    // A watch follows the folder, not its name, so one moved out of the tree would go on reporting
    // under its old path.
    void FolderWatch::ForgetFolder(const std::string& relative)
    {
        for (auto it = folders.begin(); it != folders.end();)
        {
            if (IsWithin(it->second, relative))
            {
                ::inotify_rm_watch(queue, it->first);
                it = folders.erase(it);
            }
            else
                ++it;
        }
    }

    // The watches survive a move inside the tree and only their paths change: moving "a" to "b/c"
    // turns "a/x" into "b/c/x".
    void FolderWatch::RenameFolder(const std::string& from, const std::string& to)
    {
        for (auto& [descriptor, path] : folders)
        {
            if (IsWithin(path, from))
                path = to + path.substr(from.size());
        }
    }

    void FolderWatch::Translate(const inotify_event& event, std::vector<FolderChange>& changes,
                                std::vector<Departure>& departures)
    {
        // This event belongs to no watch, so it must be handled before the lookup by descriptor.
        if (event.mask & IN_Q_OVERFLOW)
        {
            changes.push_back({FolderChange::Lost, {}, {}});
            // Folders made while events were dropped still need their watches.
            WatchFolder("", false, changes);
            return;
        }
        // Sent once a watch has ended, whether its folder was deleted or ForgetFolder removed it;
        // in the latter case the entry is already gone and the erase does nothing.
        if (event.mask & IN_IGNORED)
        {
            folders.erase(event.wd);
            return;
        }
        const auto found = folders.find(event.wd);
        // Events still queued for a forgotten folder find no path, and an event without a name
        // does not concern an entry.
        if (found == folders.end() || event.len == 0)
            return;
        const std::string name = Join(found->second, event.name);
        const bool isFolder = (event.mask & IN_ISDIR) != 0;

        if (event.mask & IN_CREATE)
        {
            changes.push_back({FolderChange::Created, name, {}});
            // Files may have been put into the new folder before its watch existed, so its
            // contents are reported from a listing.
            if (isFolder && subtree)
                WatchFolder(name, true, changes);
        }
        else if (event.mask & IN_DELETE)
            changes.push_back({FolderChange::Deleted, name, {}});
        else if (event.mask & IN_MODIFY)
            changes.push_back({FolderChange::Modified, name, {}});
        else if (event.mask & IN_MOVED_FROM)
            departures.push_back({event.cookie, name, isFolder});
        else if (event.mask & IN_MOVED_TO)
        {
            // Both halves of a move carry the same cookie, with the departure queued first.
            const auto from = std::find_if(departures.begin(), departures.end(),
                                           [&](const Departure& departure) { return departure.cookie == event.cookie; });
            // No departure means the entry came from outside the tree. A folder arrives whole, so
            // its contents are watched but not reported one by one.
            if (from == departures.end())
            {
                changes.push_back({FolderChange::Created, name, {}});
                if (isFolder && subtree)
                    WatchFolder(name, false, changes);
                return;
            }
            changes.push_back({FolderChange::Renamed, name, from->name});
            if (isFolder)
                RenameFolder(from->name, name);
            departures.erase(from);
        }
    }

    std::vector<FolderChange> FolderWatch::Collect()
    {
        std::vector<FolderChange> changes;
        // Kept across reads, so a move split between two blocks is still paired, but not across
        // calls.
        std::vector<Departure> departures;
        alignas(inotify_event) char block[65536];
        while (true)
        {
            const ssize_t got = ::read(queue, block, sizeof block);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(block + at);
                Translate(*event, changes, departures);
                // Records vary in length: a 16-byte header with a 32-byte name field puts the next
                // one 48 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // The other half of these moves lies outside the watched tree.
        for (const Departure& departure : departures)
        {
            changes.push_back({FolderChange::Deleted, departure.name, {}});
            if (departure.folder)
                ForgetFolder(departure.name);
        }
        return changes;
    }
}
