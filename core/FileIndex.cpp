/*
 * Finds files by bare name through an index that maps the lowercase name to the full paths bearing
 * it. The index and the folder it was built for live in the core state; FindFile compares that
 * folder with the current one and rebuilds before looking up. A result is checked against the file
 * system again, since the index can be older than the files.
 */
#include "core/FileIndex.h"

#include "core/CoreState.h"
#include "core/FileQueries.h"
#include "core/Paths.h"
#include "platform/FileSystem.h"

#include <set>

namespace Vornek
{
    namespace
    {
        using Identity = std::pair<uint64_t, uint64_t>;

        // Walks a folder depth-first in listing order. A folder on disk is entered once even when links reach it
        // again, so link cycles end.
        void IndexFolder(const WString& folder, std::map<WString, std::vector<WString>>& index,
                         std::set<Identity>& entered)
        {
            // A folder that has no entry on disk has no identity to compare, so it is walked
            // without this check.
            if (const auto entry = Platform::QueryEntry(Core::NativePath(folder)))
                if (!entered.insert({entry->device, entry->node}).second)
                    return;
            for (const WString& name : LoadDir(folder, true))
            {
                const WString path = Core::JoinPath(folder, name);
                const int type = FileType(path, true);
                if (type == 1)
                    index[name.Lower()].push_back(path);
                else if (type == 2)
                    IndexFolder(path, index, entered);
            }
        }
    }

    bool RebuildFileIndex()
    {
        auto& files = Core::GetCoreState().files;
        files.indexFolder = CurrentDir();
        files.fileIndex.clear();
        std::set<Identity> entered;
        // Filled apart from the shared state and moved in when the walk is done.
        std::map<WString, std::vector<WString>> index;
        // An empty or URL folder is not walked and leaves the index empty.
        if (!files.indexFolder.empty() && !IsUrl(files.indexFolder))
            IndexFolder(files.indexFolder, index, entered);
        files.fileIndex = std::move(index);
        return true;
    }

    void ClearFileIndex()
    {
        auto& files = Core::GetCoreState().files;
        files.indexFolder.clear();
        files.fileIndex.clear();
    }

    WString FindFile(const WString& name)
    {
        auto& files = Core::GetCoreState().files;
        // An index that found no files counts as unbuilt, so the folder is walked again on the
        // next call.
        if (files.fileIndex.empty() || files.indexFolder != CurrentDir())
            RebuildFileIndex();
        const auto found = files.fileIndex.find(name.Lower());
        if (found == files.fileIndex.end())
            return {};
        // The file met last wins, unless one has exactly the name asked for.
        const std::vector<WString>& paths = found->second;
        // With x/Map.txt met before y/map.txt, a search for Map.txt starts from y/map.txt and then
        // settles on x/Map.txt. Of several exact matches the last one wins.
        WString chosen = paths.back();
        for (const WString& path : paths)
            if (StripDir(path) == name)
                chosen = path;
        // A file deleted since indexing gives an empty result.
        return FileType(chosen, true) == 1 ? chosen : WString();
    }
}
