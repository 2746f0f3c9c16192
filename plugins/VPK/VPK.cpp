// The package plug-in for "PACK" archives: the engine opens .pak files through it and lists and reads their
// members. Each open archive is its own handle; calls on one handle come from one thread at a time (the engine
// holds the plug-in's lock, as the description does not claim thread safety).

#include "assets/PluginSDK/PluginInterface.h"
#include "assets/PluginSDK/Utilities.h"
#include "plugins/VPK/PackArchive.h"

#include <algorithm>
#include <cstring>

namespace
{
    const char* const PluginInfo = R"({
    "plugin": {
        "title": "PACK archives",
        "description": "Opens PACK archives (.pak) as read-only packages.",
        "author": "Vornek",
        "threadSafe": false
    }
})";

    VPK::PackArchive* ArchiveOf(void* package)
    {
        return static_cast<VPK::PackArchive*>(package);
    }
}

PLUGIN_EXPORT int GetPluginInfo(char* buffer, int capacity)
{
    const int length = static_cast<int>(std::strlen(PluginInfo));
    if (buffer && capacity > 0)
        std::memcpy(buffer, PluginInfo, static_cast<std::size_t>(std::min(capacity, length)));
    return length;
}

PLUGIN_EXPORT void* LoadPackage(const char16_t* path)
{
    if (!path)
        return nullptr;
    return VPK::PackArchive::Open(PluginSDK::ToUtf8(path)).release();
}

PLUGIN_EXPORT void FreePackage(void* package)
{
    delete ArchiveOf(package);
}

PLUGIN_EXPORT int FileType(void* package, const char16_t* path)
{
    return package && path ? ArchiveOf(package)->FileType(path) : 0;
}

PLUGIN_EXPORT int FileSize(void* package, const char16_t* path)
{
    const VPK::PackArchive::File* file = package && path ? ArchiveOf(package)->Find(path) : nullptr;
    return file ? static_cast<int>(std::min<uint32_t>(file->length, INT32_MAX)) : 0;
}

PLUGIN_EXPORT int ReadStream(void* package, const char16_t* path, void* data, uint64_t size)
{
    const VPK::PackArchive::File* file = package && path ? ArchiveOf(package)->Find(path) : nullptr;
    return file && ArchiveOf(package)->Read(*file, data, size) ? 1 : 0;
}

PLUGIN_EXPORT int LoadDir(void* package, const char16_t* path, int /*flags*/)
{
    if (!package || !path)
        return 0;
    VPK::PackArchive& archive = *ArchiveOf(package);
    archive.loaded = archive.FileType(path) == 2 ? archive.List(path) : std::vector<std::u16string>();
    return static_cast<int>(archive.loaded.size());
}

PLUGIN_EXPORT int ListFiles(void* package)
{
    if (!package)
        return 0;
    VPK::PackArchive& archive = *ArchiveOf(package);
    archive.loaded.clear();
    for (const VPK::PackArchive::File& file : archive.Files())
        archive.loaded.push_back(file.name);
    return static_cast<int>(archive.loaded.size());
}

PLUGIN_EXPORT const char16_t* GetLoadedFile(void* package, int index)
{
    if (!package || index < 0 || static_cast<std::size_t>(index) >= ArchiveOf(package)->loaded.size())
        return u"";
    return ArchiveOf(package)->loaded[static_cast<std::size_t>(index)].c_str();
}
