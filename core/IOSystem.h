#pragma once

#include "core/WString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Vornek
{
    class Stream;

    // A file-system layer that the file functions ask before (first list) or after (second list) their own
    // sources. Every hook answers 0 or empty for a path that is not the layer's, and the base class declines all.
    class IOSystem : public Object
    {
    public:
        ~IOSystem() override = default;
        // 0 absent, 1 file, 2 folder.
        virtual int FileType(const WString& path);
        virtual uint64_t FileSize(const WString& path);
        virtual std::shared_ptr<Stream> ReadFile(const WString& path);
        // No file function asks this one.
        virtual std::shared_ptr<Stream> WriteFile(const WString& path);
        virtual std::vector<WString> LoadDir(const WString& path);
    };

    // Appends the layer to the end of the first list (asked before the disk) or of the second (asked last).
    void AddIOSystem(std::shared_ptr<IOSystem> system, bool first);
}
