/*
 * Gives Package its empty default answers and keeps the engine's list of loaded packages.
 * RegisterPackage and GetPackages take the same mutex, so the list is not read while it grows.
 */
#include "io/Package.h"

#include "core/CoreState.h"
#include "io/Stream.h"

#include <mutex>

namespace Vornek
{
    int Package::FileType(const WString&)
    {
        return 0;
    }

    uint64_t Package::FileSize(const WString&)
    {
        return 0;
    }

    std::vector<WString> Package::LoadDir(const WString&)
    {
        return {};
    }

    std::shared_ptr<Stream> Package::ReadFile(const WString&)
    {
        return nullptr;
    }
}

namespace Vornek::Core
{
    void RegisterPackage(const std::shared_ptr<Package>& package)
    {
        auto& files = GetCoreState().files;
        std::lock_guard lock(files.packageMutex);
        files.packages.push_back(package);
    }

    std::vector<std::shared_ptr<Package>> GetPackages()
    {
        auto& files = GetCoreState().files;
        std::lock_guard lock(files.packageMutex);
        std::vector<std::shared_ptr<Package>> live;
        // Locking yields shared pointers, so the packages returned stay alive after the mutex is
        // released; expired entries are skipped.
        for (const auto& weak : files.packages)
            if (auto package = weak.lock())
                live.push_back(std::move(package));
        return live;
    }
}
