#pragma once

// A "PACK" archive: a 12-byte header ("PACK", the directory's offset and length, little-endian) and a directory of
// 64-byte entries, each a NUL-padded name of up to 56 bytes ("maps/start.bsp") and the file's offset and length.
// Folders exist only as the leading parts of the names.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace VPK
{
    class PackArchive
    {
    public:
        struct File
        {
            std::u16string name; // as stored, "/" separated
            uint32_t offset = 0;
            uint32_t length = 0;
        };

        // Null when the file is not a well-formed archive: wrong magic, a directory or a file outside the file, a
        // name that is empty, absolute or holds a "." or ".." part.
        static std::unique_ptr<PackArchive> Open(const std::string& path);

        // 0 none, 1 file, 2 folder; names are compared without regard to ASCII case, the root "" is a folder.
        int FileType(const std::u16string& path) const;
        const File* Find(const std::u16string& path) const;
        // The names directly inside a folder, each once, files and folders, in directory order.
        std::vector<std::u16string> List(const std::u16string& folder) const;
        const std::vector<File>& Files() const { return files; }
        bool Read(const File& file, void* data, uint64_t size) const;

        // The names last listed, which GetLoadedFile hands out by index.
        std::vector<std::u16string> loaded;

    private:
        std::string path;
        std::vector<File> files;
    };
}
