/*
 * Reads, adds, removes and saves the entries of one zip file through libzip, whose functions are
 * reached by way of Platform::ZipLibrary. A read first stats the entry and then takes one of two
 * routes: libzip unpacks it, or, for LZMA, libzip hands over the packed bytes and LzmaEntryDecoder
 * unpacks them while the CRC-32 is computed here. Reads and changes hold the archive's mutex,
 * which is not recursive, so a callback run during a read must not call the same archive. Add and
 * Remove alter only the open handle; Save closes it, which writes the file, and opens it anew.
 */
#include "io/ZipArchive.h"

#include "platform/ZipLibrary.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Vornek::Core
{
    namespace
    {
        // Every archive was opened through the library, so it is there for the calls on an archive.
        const Platform::ZipLibrary& Zip()
        {
            return *Platform::ZipLibrary::Get();
        }

        // The 22-byte end record of an archive without entries.
        const unsigned char EmptyArchive[22] = {0x50, 0x4B, 0x05, 0x06};

        // libzip writes no file for an archive without entries; the package file exists all the same.
        bool WriteEmptyArchiveIfMissing(const std::string& path)
        {
            // The comma operator closes the probe handle and then yields true; an existing file is
            // left as it is, whatever it holds.
            if (std::FILE* existing = std::fopen(path.c_str(), "rb"))
                return std::fclose(existing), true;
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (!file)
                return false;
            const bool written = std::fwrite(EmptyArchive, 1, sizeof EmptyArchive, file) == sizeof EmptyArchive;
            // The close comes first in the condition so that it runs even after a failed write.
            // Its result counts because buffered bytes may reach the disk only then.
            return std::fclose(file) == 0 && written;
        }

        // An empty password reaches libzip as null, meaning that none was given. The pointer
        // belongs to `password` and lasts only as long as that string is unchanged.
        const char* PasswordOrNull(const std::string& password)
        {
            return password.empty() ? nullptr : password.c_str();
        }

        // Reads exactly `size` bytes and then requires the end of the entry, where libzip checks the CRC-32.
        bool ReadExactly(zip_file_t* file, void* destination, uint64_t size)
        {
            auto* out = static_cast<char*>(destination);
            uint64_t done = 0;
            // One call may return fewer bytes than asked for, hence the loop. An end before `size`
            // bytes gives 0 and fails; a size of 0 goes straight to the check for the end.
            while (done < size)
            {
                const zip_int64_t got = Zip().fread(file, out + done, size - done);
                if (got <= 0)
                    return false;
                done += static_cast<uint64_t>(got);
            }
            // Asking for one byte more tells three cases apart: 0 is a proper end, 1 means the
            // entry is longer than `size`, and a negative result is a read error or a CRC
            // mismatch.
            char extra;
            return Zip().fread(file, &extra, 1) == 0;
        }

        // Hands on the entry a piece at a time up to its end, where libzip checks the CRC-32; exactly `size` bytes.
        bool ReadInPieces(zip_file_t* file, uint64_t size, const ZipArchive::TakePiece& take)
        {
            std::vector<char> piece(ZipArchive::PieceSize);
            uint64_t done = 0;
            // An entry of 150,000 bytes can arrive as 65,536, 65,536 and 18,928 bytes, followed by
            // the 0 that ends the loop. A piece is compared with what is left before `take` sees
            // it, so `take` never gets more than `size` bytes and `size - done` cannot wrap.
            while (true)
            {
                const zip_int64_t got = Zip().fread(file, piece.data(), piece.size());
                if (got == 0)
                    return done == size;
                if (got < 0 || static_cast<uint64_t>(got) > size - done || !take(piece.data(), uint64_t(got)))
                    return false;
                done += static_cast<uint64_t>(got);
            }
        }

        // A negative index is refused before the cast, which would turn it into a huge unsigned
        // one. `stat.size` has a meaning only when its valid bit is set, so an entry of unknown
        // size fails here.
        bool StatWithSize(zip* archive, int64_t index, zip_stat_t& stat)
        {
            return archive && index >= 0 &&
                   Zip().stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
                   (stat.valid & ZIP_STAT_SIZE);
        }

        bool IsLzma(const zip_stat_t& stat)
        {
            return (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_LZMA;
        }

        // An entry without a recorded CRC yields 0, and ReadLzma then accepts the data only if its
        // sum is 0 too.
        uint32_t CrcOf(const zip_stat_t& stat)
        {
            return stat.valid & ZIP_STAT_CRC ? stat.crc : 0;
        }

        // Streams a zip LZMA entry (a 4-byte header with the property size, 5 property bytes, then raw LZMA1 data)
        // through liblzma, handing on exactly `size` bytes a piece at a time.
        class LzmaEntryDecoder
        {
        public:
            // Valid on every path, since the stream starts as LZMA_STREAM_INIT: lzma_end does
            // nothing harmful when Decode returned before a decoder was set up.
            ~LzmaEntryDecoder() { lzma_end(&stream); }

            bool Decode(zip_file_t* file, uint64_t size, const ZipArchive::TakePiece& take)
            {
                unsigned char header[9];
                // Bytes 2 and 3 are the property size in little-endian order and must read 5; the
                // properties follow at byte 4. The first two bytes are not looked at.
                if (Zip().fread(file, header, sizeof header) != sizeof header || header[2] != 5 || header[3] != 0)
                    return false;
                lzma_options_lzma* options = nullptr;
                lzma_filter probe = {LZMA_FILTER_LZMA1, nullptr};
                // The properties are decoded under the plain LZMA1 id; the extended id is used
                // only for the decoder below. The options are allocated by liblzma with malloc, so
                // they are released with free.
                if (lzma_properties_decode(&probe, nullptr, header + 4, 5) != LZMA_OK)
                    return false;
                options = static_cast<lzma_options_lzma*>(probe.options);
                // Matches never reach further back than the entry's own bytes, so a dictionary larger than the
                // entry is never needed: the stored size (up to 4 GiB) must not decide what is allocated.
                options->dict_size = static_cast<uint32_t>(
                    std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(options->dict_size, size)));
                // The exact size is given to the decoder, yet an end marker in the data is allowed
                // as well. The size is split into two halves: 5 GiB (0x140000000) becomes low
                // 0x40000000 and high 1.
                options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
                options->ext_size_low = static_cast<uint32_t>(size);
                options->ext_size_high = static_cast<uint32_t>(size >> 32);
                const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, options}, {LZMA_VLI_UNKNOWN, nullptr}};
                const lzma_ret started = lzma_raw_decoder(&stream, filters);
                // Starting the decoder has taken over what it needs from the options, so they are
                // freed whether or not it started, before any data is read.
                std::free(options);
                return started == LZMA_OK && Run(file, size, take);
            }

        private:
            bool Run(zip_file_t* file, uint64_t size, const ZipArchive::TakePiece& take)
            {
                std::vector<uint8_t> input(64 * 1024);
                std::vector<uint8_t> output(ZipArchive::PieceSize);
                while (true)
                {
                    stream.next_out = output.data();
                    stream.avail_out = output.size();
                    // Input is refilled only once it is used up, because `next_in` points into the
                    // same buffer. At the end of the entry fread gives 0 and `avail_in` stays 0.
                    if (stream.avail_in == 0)
                    {
                        const zip_int64_t got = Zip().fread(file, input.data(), input.size());
                        if (got < 0)
                            return false;
                        stream.next_in = input.data();
                        stream.avail_in = static_cast<std::size_t>(got);
                    }
                    // No input left means the end was reached, and LZMA_FINISH says so. Data cut
                    // short then ends in an error such as LZMA_BUF_ERROR instead of an endless
                    // loop.
                    const lzma_ret result = lzma_code(&stream, stream.avail_in ? LZMA_RUN : LZMA_FINISH);
                    const std::size_t produced = output.size() - stream.avail_out;
                    // Output goes out before the result is judged, because the call that returns
                    // LZMA_STREAM_END may also have produced the last bytes.
                    if ((result == LZMA_OK || result == LZMA_STREAM_END) && produced > 0 &&
                        !take(output.data(), produced))
                        return false;
                    if (result == LZMA_STREAM_END)
                        return stream.total_out == size;
                    if (result != LZMA_OK)
                        return false;
                }
            }

            lzma_stream stream = LZMA_STREAM_INIT;
        };
    }

    // Discarding drops changes that were not saved. `addedData` is destroyed after this body, so
    // the added bytes outlive the handle that refers to them.
    ZipArchive::~ZipArchive()
    {
        if (archive)
            Zip().discard(archive);
    }

    std::shared_ptr<ZipArchive> ZipArchive::Open(const std::string& path, bool create)
    {
        if (create && !WriteEmptyArchiveIfMissing(path))
            return nullptr;
        // The constructor is private, which rules out std::make_shared.
        std::shared_ptr<ZipArchive> opened(new ZipArchive(path));
        return opened->Reopen() ? opened : nullptr;
    }

    // Takes no lock: Open calls it before the object is shared, and Save calls it with the lock
    // held. On failure `archive` stays null, and later calls report failure or a count of 0.
    bool ZipArchive::Reopen()
    {
        if (archive)
            Zip().discard(archive);
        archive = nullptr;
        // Must come before the first use of Zip(), which dereferences the library pointer
        // unchecked.
        if (!Platform::ZipLibrary::Get())
            return false;
        int error = 0;
        archive = Zip().open(path.c_str(), 0, &error);
        return archive != nullptr;
    }

    int64_t ZipArchive::Count()
    {
        std::lock_guard guard(lock);
        return archive ? Zip().get_num_entries(archive, 0) : 0;
    }

    bool ZipArchive::GetEntry(int64_t index, Entry& entry)
    {
        std::lock_guard guard(lock);
        zip_stat_t stat;
        if (!archive || index < 0 ||
            Zip().stat_index(archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS, &stat) != 0)
            return false;
        // `stat.name` points into memory of the archive, so the name is copied while the lock is
        // held. Fields without their valid bit get a neutral value, and a negative time becomes 0
        // instead of wrapping.
        entry.name = stat.valid & ZIP_STAT_NAME ? stat.name : "";
        entry.size = stat.valid & ZIP_STAT_SIZE ? stat.size : 0;
        entry.time = stat.valid & ZIP_STAT_MTIME && stat.mtime > 0 ? static_cast<uint64_t>(stat.mtime) : 0;
        entry.encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
        return true;
    }

    int64_t ZipArchive::Find(const std::string& name)
    {
        std::lock_guard guard(lock);
        return archive ? Zip().name_locate(archive, name.c_str(), ZIP_FL_ENC_GUESS) : -1;
    }

    // Takes no lock itself, since the other overload does. An entry of 300 bytes read with `size`
    // 256 gets a null destination and is refused before it is opened.
    bool ZipArchive::Read(int64_t index, const std::string& password, void* destination, uint64_t size)
    {
        return Read(index, password, [&](uint64_t found) { return found == size ? destination : nullptr; });
    }

    bool ZipArchive::Read(int64_t index, const std::string& password,
        const std::function<void*(uint64_t size)>& destination)
    {
        std::lock_guard guard(lock);
        zip_stat_t stat;
        if (!StatWithSize(archive, index, stat))
            return false;
        const uint64_t size = stat.size;
        // Runs under the lock with the size the archive states, before any data is checked; the
        // memory it returns must hold that many bytes.
        void* target = destination(size);
        if (!target)
            return false;
        if (IsLzma(stat))
        {
            uint64_t filled = 0;
            return ReadLzma(index, password, size, CrcOf(stat), [&](const void* bytes, uint64_t count) {
                // Compared by subtraction, as `filled + count` could wrap. `filled` never exceeds
                // `size`, so the difference is never negative.
                if (count > size - filled)
                    return false;
                std::memcpy(static_cast<char*>(target) + filled, bytes, count);
                filled += count;
                return true;
            });
        }
        zip_file_t* file = Zip().fopen_index_encrypted(archive, static_cast<zip_uint64_t>(index), 0,
            PasswordOrNull(password));
        if (!file)
            return false;
        const bool read = ReadExactly(file, target, size);
        Zip().fclose(file);
        return read;
    }

    bool ZipArchive::ReadPieces(int64_t index, const std::string& password, const TakePiece& take)
    {
        std::lock_guard guard(lock);
        zip_stat_t stat;
        if (!StatWithSize(archive, index, stat))
            return false;
        if (IsLzma(stat))
            return ReadLzma(index, password, stat.size, CrcOf(stat), take);
        zip_file_t* file = Zip().fopen_index_encrypted(archive, static_cast<zip_uint64_t>(index), 0,
            PasswordOrNull(password));
        if (!file)
            return false;
        const bool read = ReadInPieces(file, stat.size, take);
        Zip().fclose(file);
        return read;
    }

    // The caller holds the lock. `take` receives pieces before the sum is known, so they count as
    // good only once this returns true.
    bool ZipArchive::ReadLzma(int64_t index, const std::string& password, uint64_t size, uint32_t crc,
        const TakePiece& take)
    {
        // ZIP_FL_COMPRESSED delivers the entry still packed, though decrypted. The CRC-32 covers
        // the unpacked bytes, so libzip does not check it on this route and the sum is kept here.
        zip_file_t* file = Zip().fopen_index_encrypted(archive, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED,
            PasswordOrNull(password));
        if (!file)
            return false;
        uLong sum = crc32_z(0, nullptr, 0);
        const bool decoded = LzmaEntryDecoder().Decode(file, size, [&](const void* bytes, uint64_t count) {
            sum = crc32_z(sum, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(count));
            return take(bytes, count);
        });
        Zip().fclose(file);
        return decoded && sum == crc;
    }

    int64_t ZipArchive::Add(const std::string& name, std::shared_ptr<const void> owner, const void* data,
        uint64_t size, const std::string& password)
    {
        std::lock_guard guard(lock);
        if (!archive)
            return -1;
        // The last argument 0 tells libzip not to free the bytes; it does not copy them either,
        // which is why `owner` must be held.
        zip_source_t* source = Zip().source_buffer(archive, data, size, 0);
        if (!source)
            return -1;
        // Without ZIP_FL_OVERWRITE a name already present makes this fail. The source belongs to
        // the archive only after success, so the failure path must free it.
        const zip_int64_t index = Zip().file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
        {
            Zip().source_free(source);
            return -1;
        }
        const auto added = static_cast<zip_uint64_t>(index);
        // An entry that would be written unencrypted, or not deflated, is not added at all.
        if (Zip().set_file_compression(archive, added, ZIP_CM_DEFLATE, 0) != 0 ||
            (!password.empty() &&
                Zip().file_set_encryption(archive, added, ZIP_EM_TRAD_PKWARE, password.c_str()) != 0))
        {
            Zip().delete_entry(archive, added);
            return -1;
        }
        // Kept only once the entry is complete; on the failure paths above the owner is released
        // on return.
        addedData.push_back(std::move(owner));
        return index;
    }

    // The owner of an added entry stays in `addedData` after its removal, until the next
    // successful Save.
    bool ZipArchive::Remove(int64_t index)
    {
        std::lock_guard guard(lock);
        return archive && index >= 0 && Zip().delete_entry(archive, static_cast<zip_uint64_t>(index)) == 0;
    }

    // A failed zip_close leaves the archive open with every change and source in place; only a successful one
    // has read the added bytes for the last time.
    bool ZipArchive::Save()
    {
        std::lock_guard guard(lock);
        if (archive)
        {
            if (Zip().close(archive) != 0)
                return false;
            // zip_close has freed the handle, so it is forgotten here; Reopen would otherwise
            // discard it a second time.
            archive = nullptr;
            addedData.clear();
        }
        // Also reached with no open archive, so a Save after a failed Reopen tries to open the
        // file again.
        return WriteEmptyArchiveIfMissing(path) && Reopen();
    }
}
