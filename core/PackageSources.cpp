/*
 * Keeps the list of loaded packages, with a mutex held for both adding and listing.
 */
#include "core/PackageSource.h"

#include "core/CoreState.h"

namespace Vornek::Core
{
    void RegisterPackage(const std::shared_ptr<PackageSource>& package)
    {
        auto& files = GetCoreState().files;
        std::lock_guard guard(files.packageMutex);
        files.packages.push_back(package);
    }

    std::vector<std::shared_ptr<PackageSource>> GetPackages()
    {
        auto& files = GetCoreState().files;
        std::lock_guard guard(files.packageMutex);
        std::vector<std::shared_ptr<PackageSource>> live;
        // Expired entries are skipped but stay in the list. The strong pointers returned keep
        // their packages alive after the mutex is released.
        for (const auto& weak : files.packages)
            if (auto package = weak.lock())
                live.push_back(std::move(package));
        return live;
    }
}
