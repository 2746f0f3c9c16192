#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct zip;

namespace Vornek::Core
{
    // One open zip archive. Entries stored, deflated, bzip2- or LZMA-compressed are read, with traditional PKWARE
    // encryption; added entries are deflated (and encrypted when given a password). Changes reach the file only on
    // Save, which writes a temporary file beside the archive and renames it over the old one. Calls are serialised
    // by the archive's own lock, so packages may be read from loading threads.
    class ZipArchive
    {
    public:
        struct Entry
        {
            std::string name; // as stored, UTF-8, "/" separated
            uint64_t size = 0;
            uint64_t time = 0; // seconds since 1970
            bool encrypted = false;
        };

        ~ZipArchive();
        ZipArchive(const ZipArchive&) = delete;
        ZipArchive& operator=(const ZipArchive&) = delete;

        // Opens the archive at a UTF-8 path; with `create` an absent file is made an empty archive first. Null when
        // the file is no zip archive or cannot be opened or created.
        static std::shared_ptr<ZipArchive> Open(const std::string& path, bool create = false);

        int64_t Count();
        bool GetEntry(int64_t index, Entry& entry);
        // The entry stored under exactly this name; -1 when none.
        int64_t Find(const std::string& name);
        // Reads the whole entry, which must be `size` bytes long, checking its CRC-32. False for a wrong or missing
        // password, damaged data or another size.
        bool Read(int64_t index, const std::string& password, void* destination, uint64_t size);
        // Reads the whole entry into the memory `destination` gives for its size (null refuses the read).
        bool Read(int64_t index, const std::string& password, const std::function<void*(uint64_t size)>& destination);
        // What `take` is handed: the next bytes of an entry, at most PieceSize of them; false stops the read.
        using TakePiece = std::function<bool(const void* bytes, uint64_t count)>;
        static constexpr uint64_t PieceSize = 64 * 1024;
        // Reads the entry in order, a piece at a time, so that memory never follows the size the archive claims.
        // False (possibly after some pieces) when `take` refuses one, for a wrong or missing password, damaged
        // data, a failed CRC-32 check or more or fewer bytes than the entry's size.
        bool ReadPieces(int64_t index, const std::string& password, const TakePiece& take);
        // Adds a deflated entry over `size` bytes at `data`, which `owner` keeps alive: the archive holds `owner`
        // until a save has written the entry or the archive is gone, so the bytes must not change meanwhile.
        // Encrypted when the password is not empty. -1 when an entry of that name exists or the name is refused.
        int64_t Add(const std::string& name, std::shared_ptr<const void> owner, const void* data, uint64_t size,
            const std::string& password);
        bool Remove(int64_t index);
        // Writes the changes and opens the result again. When writing fails, the file is untouched and every
        // change stays pending for the next Save.
        bool Save();

        const std::string& GetPath() const { return path; }

    private:
        explicit ZipArchive(const std::string& path) : path(path) {}
        bool Reopen();
        bool ReadLzma(int64_t index, const std::string& password, uint64_t size, uint32_t crc,
            const TakePiece& take);

        std::mutex lock;
        std::string path;
        zip* archive = nullptr;
        // The owners of the bytes of entries added since the last successful save.
        std::vector<std::shared_ptr<const void>> addedData;
    };
}
