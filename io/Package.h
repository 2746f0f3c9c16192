#pragma once

#include "core/WString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Stream;

    // An archive whose members the file functions read as if they lay unpacked in the archive's folder. Names are
    // lower-case and relative to that folder, joined by "/"; the base class holds nothing.
    class Package : public Object
    {
    public:
        ~Package() override = default;
        // 0 none, 1 file, 2 folder.
        virtual int FileType(const WString& name);
        virtual uint64_t FileSize(const WString& name);
        // The names inside a folder of the package ("" for its top level).
        virtual std::vector<WString> LoadDir(const WString& name);
        // Opens a member for reading; empty when absent.
        virtual std::shared_ptr<Stream> ReadFile(const WString& name);

        // The absolute path of the archive file.
        WString path;
    };
}

namespace Vornek::Core
{
    // Adds a loaded package to the engine's list (held weakly: a package lives as long as somebody holds it).
    void RegisterPackage(const std::shared_ptr<Package>& package);
    // The live packages in the order they were loaded.
    std::vector<std::shared_ptr<Package>> GetPackages();
}
