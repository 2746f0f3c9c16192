#pragma once

#include "core/WString.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Vornek
{
    class IOSystem;
}

namespace Vornek::Core
{
    class PackageSource;

    // The engine-wide state of the layered file functions. All of it is main-thread state except the package list,
    // which is taken under its mutex.
    struct FileSystemState
    {
        // Layers asked before the web cache, the disk and the packages, and layers asked after everything else.
        std::vector<std::shared_ptr<IOSystem>> firstLayers;
        std::vector<std::shared_ptr<IOSystem>> lastLayers;
        // Set while a layer runs, so that a layer's own file calls skip the layers.
        bool layerBusy = false;

        std::mutex packageMutex;
        std::vector<std::weak_ptr<PackageSource>> packages;

        // When not empty, stands in for the current folder (a URL).
        WString webFolder;

        // FindFile's index: lower-case file name to every full path of that name, in the order met.
        WString indexFolder;
        std::map<WString, std::vector<WString>> fileIndex;
    };
}
