// libFuzzer target: zip archives as the package reader opens them. Every entry of whatever archive libzip accepts
// is listed and read (with and without a password, LZMA entries through liblzma); nothing may crash or leak.

#include "tests/support/FuzzPrivateFolder.h"

#include "io/ZipArchive.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr uint64_t LargestEntryRead = 1 << 20;

    const std::string& ArchivePath()
    {
        static const std::string path = (Vornek::Fuzzing::PrivateFolder() / "input.zip").string();
        return path;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(ArchivePath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const auto archive = Vornek::Core::ZipArchive::Open(ArchivePath());
    if (!archive)
        return 0;
    const int64_t count = archive->Count();
    for (int64_t i = 0; i < count && i < 64; ++i)
    {
        Vornek::Core::ZipArchive::Entry entry;
        if (!archive->GetEntry(i, entry) || entry.size > LargestEntryRead)
            continue;
        std::vector<char> bytes(entry.size);
        archive->Read(i, "", bytes.data(), bytes.size());
        archive->Read(i, "password", bytes.data(), bytes.size());
        archive->Find(entry.name);
    }
    return 0;
}
