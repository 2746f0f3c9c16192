/*
 * Answers file queries from a mod folder by rewriting the path and calling the general file
 * functions. Mapped decides whether a path qualifies; an empty result makes each query report that
 * it has nothing.
 */
#include "io/ModIOSystem.h"

#include "core/FileQueries.h"
#include "core/Paths.h"
#include "core/Stream.h"

namespace Vornek::Core
{
    WString ModIOSystem::Mapped(const WString& path) const
    {
        if (IsUrl(path))
            return WString();
        const WString relative = RelativePath(path, WString());
        if (relative.empty() || relative.front() == u'/')
            return WString();
        // With folder mods/a, data/x.txt under the current folder becomes mods/a/data/x.txt.
        return folder + u"/" + relative;
    }

    int ModIOSystem::FileType(const WString& path)
    {
        const WString mapped = Mapped(path);
        // The qualifier is needed: plain FileType here would name the one-argument member.
        return mapped.empty() ? 0 : Vornek::FileType(mapped, true);
    }

    uint64_t ModIOSystem::FileSize(const WString& path)
    {
        const WString mapped = Mapped(path);
        return mapped.empty() ? 0 : Vornek::FileSize(mapped, true);
    }

    std::shared_ptr<Stream> ModIOSystem::ReadFile(const WString& path)
    {
        const WString mapped = Mapped(path);
        return mapped.empty() ? nullptr : Vornek::ReadFile(mapped, 0);
    }

    std::vector<WString> ModIOSystem::LoadDir(const WString& path)
    {
        const WString mapped = Mapped(path);
        return mapped.empty() ? std::vector<WString>() : Vornek::LoadDir(mapped, true);
    }
}

namespace Vornek
{
    bool AddModDir(const WString& folder)
    {
        if (FileType(folder, true) != 2)
            return false;
        auto layer = std::make_shared<Core::ModIOSystem>();
        layer->folder = folder;
        // The folder is set before the layer can be asked.
        AddIOSystem(layer, true);
        return true;
    }
}
