/*
 * Supplies layer hooks that decline whatever path they get, so a layer overrides only those it
 * supports, and files new layers into one of two lists.
 */
#include "core/IOSystem.h"

#include "core/CoreState.h"
#include "core/Stream.h"

namespace Vornek
{
    int IOSystem::FileType(const WString&)
    {
        return 0;
    }

    uint64_t IOSystem::FileSize(const WString&)
    {
        return 0;
    }

    std::shared_ptr<Stream> IOSystem::ReadFile(const WString&)
    {
        return nullptr;
    }

    std::shared_ptr<Stream> IOSystem::WriteFile(const WString&)
    {
        return nullptr;
    }

    std::vector<WString> IOSystem::LoadDir(const WString&)
    {
        return {};
    }

    void AddIOSystem(std::shared_ptr<IOSystem> system, bool first)
    {
        // The file functions call through each list entry without a null check, so a null layer is
        // dropped here.
        if (!system)
            return;
        auto& files = Core::GetCoreState().files;
        (first ? files.firstLayers : files.lastLayers).push_back(std::move(system));
    }
}
