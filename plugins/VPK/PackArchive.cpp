/*
 * Opens PACK archives and answers questions about their contents. Open reads the directory, checks
 * each entry and builds the list of members; one bad entry refuses the whole archive. Find,
 * FileType and List then scan that list from front to back, comparing names in lower case with "/"
 * between folders. Read opens the file again by its stored path to fetch a member's bytes.
 */
#include "plugins/VPK/PackArchive.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace VPK
{
    namespace
    {
        // An entry is 56 bytes of name, 4 of offset and 4 of length.
        constexpr uint32_t entrySize = 64;
        constexpr uint32_t nameSize = 56;

        // Built by shifts, so the result does not depend on the machine's byte order: 0C 00 00 00
        // gives 12. Each byte is widened first, because shifting a high byte by 24 would overflow
        // a signed int.
        uint32_t LittleEndian(const unsigned char* bytes)
        {
            return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        }

        // Folds the letters A to Z only, whatever the locale, and keeps the length, which List
        // relies on.
        std::u16string Lower(std::u16string text)
        {
            for (char16_t& unit : text)
                if (unit >= u'A' && unit <= u'Z')
                    unit = char16_t(unit - u'A' + u'a');
            return text;
        }

        // "\" reads as "/"; leading and trailing "/" are dropped.
        std::u16string Normal(std::u16string path)
        {
            std::replace(path.begin(), path.end(), u'\\', u'/');
            while (!path.empty() && path.front() == u'/')
                path.erase(path.begin());
            while (!path.empty() && path.back() == u'/')
                path.pop_back();
            return Lower(path);
        }

        // Accepts a name only if each piece between slashes is real: "a//b", "a/./b" and "a/../b"
        // are all refused, as is a slash at either end.
        bool SafeName(const std::u16string& name)
        {
            if (name.empty() || name.front() == u'/' || name.back() == u'/')
                return false;
            std::size_t start = 0;
            while (start <= name.size())
            {
                std::size_t end = name.find(u'/', start);
                if (end == std::u16string::npos)
                    end = name.size();
                const std::u16string piece = name.substr(start, end - start);
                if (piece.empty() || piece == u"." || piece == u"..")
                    return false;
                // After the last piece this passes name.size(), which ends the loop.
                start = end + 1;
            }
            return true;
        }

        struct FileCloser
        {
            void operator()(std::FILE* file) const { std::fclose(file); }
        };
        using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

        // True only when the full size was read; a short read counts as failure. Open holds
        // offsets against a file size that ftell gave as a long, so they fit the cast.
        bool ReadAt(std::FILE* file, uint64_t offset, void* data, uint64_t size)
        {
            return std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(data, 1, size, file) == size;
        }
    }

    std::unique_ptr<PackArchive> PackArchive::Open(const std::string& path)
    {
        const FileHandle file(std::fopen(path.c_str(), "rb"));
        if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
            return nullptr;
        const long end = std::ftell(file.get());
        unsigned char header[12];
        // The lower limit also catches the -1 that ftell returns on failure.
        if (end < 12 || !ReadAt(file.get(), 0, header, sizeof header) || std::memcmp(header, "PACK", 4) != 0)
            return nullptr;
        const uint64_t fileSize = uint64_t(end);
        const uint32_t directory = LittleEndian(header + 4);
        const uint32_t length = LittleEndian(header + 8);
        // The sum is taken in 64 bits: in 32 bits a directory at 0xFFFFFFC0 with length 64 would
        // wrap to 0 and pass. This also bounds the allocation below by the size of the file.
        if (length % entrySize != 0 || uint64_t(directory) + length > fileSize)
            return nullptr;
        std::vector<unsigned char> entries(length);
        if (length && !ReadAt(file.get(), directory, entries.data(), length))
            return nullptr;
        auto archive = std::unique_ptr<PackArchive>(new PackArchive);
        archive->path = path;
        for (uint32_t at = 0; at < length; at += entrySize)
        {
            const unsigned char* entry = entries.data() + at;
            File member;
            // A name ends at its first zero or after 56 bytes, so one that fills the field needs
            // no terminator. Each byte becomes one UTF-16 unit.
            for (uint32_t i = 0; i < nameSize && entry[i]; ++i)
                member.name.push_back(entry[i] == '\\' ? u'/' : char16_t(entry[i]));
            member.offset = LittleEndian(entry + nameSize);
            member.length = LittleEndian(entry + nameSize + 4);
            if (!SafeName(member.name) || uint64_t(member.offset) + member.length > fileSize)
                return nullptr;
            archive->files.push_back(member);
        }
        return archive;
    }

    const PackArchive::File* PackArchive::Find(const std::u16string& path) const
    {
        const std::u16string wanted = Normal(path);
        // When two members differ only in case, the first in the directory is found. An empty path
        // finds nothing, because Open admits no empty name.
        for (const File& file : files)
            if (Lower(file.name) == wanted)
                return &file;
        return nullptr;
    }

    // Gives 1 for a file, 2 for a folder and 0 for neither. Folders have no entries of their own
    // and exist only as the beginning of a member's name.
    int PackArchive::FileType(const std::u16string& path) const
    {
        const std::u16string wanted = Normal(path);
        if (wanted.empty())
            return 2;
        if (Find(wanted))
            return 1;
        // The added slash makes whole pieces match: with "maps/a.bsp" in the archive, "maps" is a
        // folder but "map" is not. Searching back from position 0 tests the start of the name
        // only.
        for (const File& file : files)
            if (Lower(file.name).rfind(wanted + u"/", 0) == 0)
                return 2;
        return 0;
    }

    // Lists direct children only: "maps/a.bsp" and "maps/sub/b.bsp" give "a.bsp" and "sub" for
    // "maps". An empty folder path means the root.
    std::vector<std::u16string> PackArchive::List(const std::u16string& folder) const
    {
        const std::u16string prefix = Normal(folder).empty() ? std::u16string() : Normal(folder) + u"/";
        std::vector<std::u16string> names;
        std::set<std::u16string> seen;
        for (const File& file : files)
        {
            if (Lower(file.name).rfind(prefix, 0) != 0)
                continue;
            const std::u16string rest = file.name.substr(prefix.size());
            const std::u16string name = rest.substr(0, rest.find(u'/'));
            // A subfolder turns up once for each file below it; the set lets it through the first
            // time, in that first spelling, and keeps directory order.
            if (seen.insert(Lower(name)).second)
                names.push_back(name);
        }
        return names;
    }

    bool PackArchive::Read(const File& file, void* data, uint64_t size) const
    {
        // Members are read whole, so the buffer size must equal the stored length.
        if (size != file.length)
            return false;
        // A handle of its own for each call means no file position is shared between reads. An
        // empty member needs the archive to open but reads nothing.
        const FileHandle handle(std::fopen(path.c_str(), "rb"));
        return handle && (size == 0 || ReadAt(handle.get(), file.offset, data, size));
    }
}
