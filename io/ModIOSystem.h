#pragma once

#include "core/IOSystem.h"

namespace Vornek::Core
{
    // The layer that lets a mod override any file of the game: every path is first looked up in the mod folder at
    // the same place relative to the current folder (a path outside the current folder is never redirected).
    class ModIOSystem : public IOSystem
    {
    public:
        ~ModIOSystem() override = default;

        int FileType(const WString& path) override;
        uint64_t FileSize(const WString& path) override;
        std::shared_ptr<Stream> ReadFile(const WString& path) override;
        std::vector<WString> LoadDir(const WString& path) override;

        // The mod folder, as registered.
        WString folder;

    private:
        // The path in the mod folder; empty for a path outside the current folder.
        WString Mapped(const WString& path) const;
    };
}

namespace Vornek
{
    // Registers a mod folder as a first-list layer (asked before the disk); later mods are asked after earlier ones.
    // False, registering nothing, when the path is not a folder.
    bool AddModDir(const WString& folder);
}
