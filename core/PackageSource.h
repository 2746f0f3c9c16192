#pragma once

#include "core/WString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Stream;
}

namespace Vornek::Core
{
    // What the file functions ask of a loaded package: it answers for the paths inside its archive's folder, by
    // their names relative to that folder (lower-case, "/" separated, no leading "/"). The asset side's `Package`
    // is the engine's one; core only knows this interface.
    class PackageSource
    {
    public:
        virtual ~PackageSource() = default;

        // The archive's absolute path.
        virtual WString GetSourcePath() = 0;
        // 0 absent, 1 file, 2 folder.
        virtual int FileType(const WString& name) = 0;
        virtual uint64_t FileSize(const WString& name) = 0;
        // Names of the members of a folder ("" for the top level).
        virtual std::vector<WString> LoadDir(const WString& name) = 0;
        virtual std::shared_ptr<Stream> ReadFile(const WString& name) = 0;
    };

    // Adds a loaded package to the list the file functions ask (held weakly: a package lives as long as somebody
    // holds it).
    void RegisterPackage(const std::shared_ptr<PackageSource>& package);
    // The live packages in the order they were registered.
    std::vector<std::shared_ptr<PackageSource>> GetPackages();
}
