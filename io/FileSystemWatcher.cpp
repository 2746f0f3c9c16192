/*
 * Turns folder changes reported by the platform layer into engine events. Each timer tick reaches
 * UpdateOnTick, which calls Update on its watcher; Update collects the waiting changes and emits
 * an event for each, with paths built by FullPath. CreateFileSystemWatcher sets up this chain and
 * is where a watcher gets its watch and timer.
 */
#include "io/FileSystemWatcher.h"

#include "core/Events.h"
#include "core/Print.h"
#include "core/Timer.h"
#include "platform/FolderWatch.h"

namespace Vornek
{
    namespace
    {
        constexpr int updateInterval = 500;

        bool UpdateOnTick(const Event&, std::shared_ptr<Object> watcher)
        {
            // The listener's context arrives as a plain Object, so the type is checked before use.
            if (auto* watching = dynamic_cast<FileSystemWatcher*>(watcher.get()))
                watching->Update();
            return false; // the ticks are the watcher's business only
        }

        void Emit(EventId id, const std::shared_ptr<Object>& source, const WString& text, int32_t data = 0)
        {
            EmitEvent(Event(id, source, data, {}, {}, nullptr, text), true);
        }
    }

    FileSystemWatcher::FileSystemWatcher() = default;

    FileSystemWatcher::~FileSystemWatcher() = default;

    WString FileSystemWatcher::FullPath(const std::string& name) const
    {
        // An empty name stands for the watched folder itself. Path C:\mods with name a/b.txt gives
        // C:/mods/a/b.txt; the stored path keeps its backslashes.
        const WString joined = name.empty() ? path : path + u"/" + WString::FromUtf8Lossy(name);
        return joined.Replace(u"\\", u"/");
    }

    void FileSystemWatcher::Update()
    {
        if (!watch)
            return;
        // Keeps the watcher alive through the loop even if a listener lets go of it.
        const std::shared_ptr<Object> self = SharedFromThis();
        for (const Platform::FolderChange& change : watch->Collect())
        {
            const WString changed = FullPath(change.name);
            switch (change.kind)
            {
            case Platform::FolderChange::Created:
                Emit(EVENT_FILECREATE, self, changed);
                break;
            case Platform::FolderChange::Deleted:
                Emit(EVENT_FILEDELETE, self, changed);
                break;
            case Platform::FolderChange::Modified:
                Emit(EVENT_FILECHANGE, self, changed);
                break;
            case Platform::FolderChange::Renamed:
                Emit(EVENT_FILERENAME, self, changed + FullPath(change.oldName), changed.GetSize());
                // Nothing separates the two paths, so data tells where to cut: C:/a/new.txt and
                // C:/a/old.txt are joined and data is 12.
                break;
            case Platform::FolderChange::Lost:
                Print(u"Warning: Some changes in \"" + changed + u"\" were not reported.");
                Emit(EVENT_FILECHANGE, self, changed);
                break;
            }
        }
    }

    std::shared_ptr<FileSystemWatcher> CreateFileSystemWatcher(const WString& path, bool subtree)
    {
        auto watch = Platform::FolderWatch::Open(path.Replace(u"\\", u"/").ToUtf8String(), subtree);
        if (!watch)
            return nullptr;
        auto timer = CreateTimer(updateInterval);
        if (!timer)
            return nullptr;
        auto watcher = std::make_shared<FileSystemWatcher>();
        watcher->watch = std::move(watch);
        watcher->timer = timer;
        watcher->subtree = subtree;
        watcher->path = path;
        // Registered last, when the fields Update uses are all set.
        ListenEvent(EVENT_TIMERTICK, timer, &UpdateOnTick, watcher);
        return watcher;
    }
}
