// libFuzzer target: "PACK" archives as the package plug-in opens them. Every entry of an archive it accepts is
// found by its name, listed in its folder and read; nothing may crash, overrun or leak, and no accepted name climbs
// out of the archive.

#include "tests/support/FuzzPrivateFolder.h"

#include "plugins/VPK/PackArchive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    constexpr uint32_t LargestEntryRead = 1 << 20;

    // A name that stays inside the archive: not empty, not absolute, no "." or ".." part.
    bool Contained(const std::u16string& name)
    {
        if (name.empty() || name[0] == u'/')
            return false;
        for (size_t start = 0; start <= name.size();)
        {
            const size_t end = std::min(name.find(u'/', start), name.size());
            const std::u16string part = name.substr(start, end - start);
            if (part == u"." || part == u"..")
                return false;
            start = end + 1;
        }
        return true;
    }

    const std::string& ArchivePath()
    {
        static const std::string path = (Vornek::Fuzzing::PrivateFolder() / "input.pak").string();
        return path;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::ofstream(ArchivePath(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const auto archive = VPK::PackArchive::Open(ArchivePath());
    if (!archive)
        return 0;
    for (const VPK::PackArchive::File& file : archive->Files())
    {
        if (!Contained(file.name))
            std::abort();
        if (!archive->Find(file.name) || archive->FileType(file.name) == 0)
            std::abort();
        const size_t slash = file.name.rfind(u'/');
        archive->List(slash == std::u16string::npos ? std::u16string() : file.name.substr(0, slash));
        if (file.length > LargestEntryRead)
            continue;
        std::vector<char> bytes(file.length);
        archive->Read(file, bytes.data(), bytes.size());
    }
    return 0;
}
