/*
 * Builds three binary formats in memory: a PNG image, a zip archive and a PACK archive, each
 * returned as a string of raw bytes. Every builder appends fields to growing strings through the
 * byte-order helpers, big-endian for PNG and little-endian for the two archives. The archive
 * builders fill a body and a directory in the same loop, then join them, so each offset has to be
 * read from the body's size before that entry is added. No state outlives a call, and the same
 * arguments give the same bytes.
 */
#include "GeneratedFiles.h"

#include <zlib.h>

namespace Vornek::DevService
{
    namespace
    {
        void PutBigEndian(std::string& out, uint32_t value)
        {
            for (int shift = 24; shift >= 0; shift -= 8)
                out += static_cast<char>((value >> shift) & 0xFF);
        }

        // Writes the lowest `bytes` bytes of the value and drops the rest; 0x0314 in 2 bytes
        // becomes 14 03. `bytes` must not exceed 4, or the shift would pass the width of the
        // value.
        void PutLittleEndian(std::string& out, uint32_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                out += static_cast<char>((value >> (8 * i)) & 0xFF);
        }

        // PNG chunks and zip entries use the same CRC-32, so both builders share this.
        uint32_t Crc(const std::string& bytes)
        {
            return static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
        }

        void PutChunk(std::string& png, const char* type, const std::string& data)
        {
            // The length counts the data alone, while the checksum below covers the type and the
            // data.
            PutBigEndian(png, static_cast<uint32_t>(data.size()));
            const std::string typed = std::string(type) + data;
            png += typed;
            PutBigEndian(png, Crc(typed));
        }

        // Mixes one colour channel, picked by `shift`, in signed integers so that a falling
        // gradient works too. Row 0 gives `top` and the last row `bottom`; from 0 to 255 over 5
        // rows, row 2 gives 255 * 2 / 4 = 127. A one-row image divides by 1 and takes `top`.
        uint8_t Blend(uint32_t top, uint32_t bottom, int shift, int row, int height)
        {
            const int a = (top >> shift) & 0xFF;
            const int b = (bottom >> shift) & 0xFF;
            return static_cast<uint8_t>(a + (b - a) * row / (height > 1 ? height - 1 : 1));
        }
    }

    std::string MakeGradientPng(int width, int height, uint32_t top, uint32_t bottom)
    {
        std::string rows;
        for (int y = 0; y < height; ++y)
        {
            rows += '\0'; // no filter
            for (int x = 0; x < width; ++x)
                for (int shift : {16, 8, 0})
                    rows += static_cast<char>(Blend(top, bottom, shift, y, height));
        }
        // The worst-case size; compress() replaces it with the length really written.
        uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
        std::string packed(packedSize, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
                 static_cast<uLong>(rows.size()));
        // Cuts off the unused tail, which would otherwise end up in the image data chunk.
        packed.resize(packedSize);

        std::string header;
        PutBigEndian(header, static_cast<uint32_t>(width));
        PutBigEndian(header, static_cast<uint32_t>(height));
        // The explicit length keeps the zero bytes, at which a plain literal would end.
        header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
        std::string png("\x89PNG\r\n\x1a\n", 8);
        PutChunk(png, "IHDR", header);
        PutChunk(png, "IDAT", packed);
        PutChunk(png, "IEND", {});
        return png;
    }

    std::string MakeStoredZip(const std::vector<std::pair<std::string, std::string>>& entries,
                              const std::set<std::string>& executables)
    {
        const uint32_t regularFile = 0100000;
        const uint32_t madeOnUnix = 3 << 8;
        std::string archive;
        std::string directory;
        for (const auto& [name, bytes] : entries)
        {
            // Taken before the local header is appended, since the directory must point at that
            // header. After a first entry with a 5-byte name and 3 bytes of data, the second
            // starts at 30 + 5 + 3 = 38.
            const auto offset = static_cast<uint32_t>(archive.size());
            const uint32_t crc = Crc(bytes);
            const auto size = static_cast<uint32_t>(bytes.size());
            const auto nameSize = static_cast<uint32_t>(name.size());
            PutLittleEndian(archive, 0x04034b50, 4);
            PutLittleEndian(archive, 10, 2); // version needed
            PutLittleEndian(archive, 0, 2);  // flags
            PutLittleEndian(archive, 0, 2);  // stored
            PutLittleEndian(archive, 0, 4);  // time and date
            PutLittleEndian(archive, crc, 4);
            // Packed and unpacked size, equal because the entry is stored.
            PutLittleEndian(archive, size, 4);
            PutLittleEndian(archive, size, 4);
            PutLittleEndian(archive, nameSize, 2);
            PutLittleEndian(archive, 0, 2);
            archive += name + bytes;

            PutLittleEndian(directory, 0x02014b50, 4);
            PutLittleEndian(directory, madeOnUnix | 20, 2); // made by
            PutLittleEndian(directory, 10, 2);
            PutLittleEndian(directory, 0, 2);
            PutLittleEndian(directory, 0, 2);
            PutLittleEndian(directory, 0, 4);
            PutLittleEndian(directory, crc, 4);
            PutLittleEndian(directory, size, 4);
            PutLittleEndian(directory, size, 4);
            PutLittleEndian(directory, nameSize, 2);
            PutLittleEndian(directory, 0, 2); // extra
            PutLittleEndian(directory, 0, 2); // comment
            PutLittleEndian(directory, 0, 2); // disk
            PutLittleEndian(directory, 0, 2); // internal attributes
            // The name must match the entry's exactly, folder included.
            const uint32_t mode = executables.count(name) ? 0755 : 0644;
            // The mode sits in the upper 16 bits: 0100755 is 0x81ED, written as 0x81ED0000.
            // Unpackers read it as a Unix mode because "made by" has 3 in its high byte.
            PutLittleEndian(directory, (regularFile | mode) << 16, 4); // external attributes: the Unix mode
            PutLittleEndian(directory, offset, 4);
            directory += name;
        }
        // Must be read before the directory is appended, as the end record stores where it begins.
        const auto directoryOffset = static_cast<uint32_t>(archive.size());
        archive += directory;
        PutLittleEndian(archive, 0x06054b50, 4);
        PutLittleEndian(archive, 0, 2);
        PutLittleEndian(archive, 0, 2);
        // The entry count on this disk and in total, the same for a single-part archive.
        PutLittleEndian(archive, static_cast<uint32_t>(entries.size()), 2);
        PutLittleEndian(archive, static_cast<uint32_t>(entries.size()), 2);
        PutLittleEndian(archive, static_cast<uint32_t>(directory.size()), 4);
        PutLittleEndian(archive, directoryOffset, 4);
        PutLittleEndian(archive, 0, 2);
        return archive;
    }

    std::string MakePackArchive(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        std::string body;
        std::string directory;
        for (const auto& [name, bytes] : entries)
        {
            // Cutting at 55 leaves at least one zero byte at the end of the 56-byte field.
            std::string padded = name.substr(0, 55);
            padded.resize(56, '\0');
            directory += padded;
            // Offsets count from the start of the archive, hence the 12 header bytes. Files of 5
            // and 7 bytes get offsets 12 and 17, and the directory starts at 24.
            PutLittleEndian(directory, static_cast<uint32_t>(12 + body.size()), 4);
            PutLittleEndian(directory, static_cast<uint32_t>(bytes.size()), 4);
            body += bytes;
        }
        std::string archive = "PACK";
        PutLittleEndian(archive, static_cast<uint32_t>(12 + body.size()), 4);
        // The directory's length in bytes, not its entry count: two files give 128.
        PutLittleEndian(archive, static_cast<uint32_t>(directory.size()), 4);
        return archive + body + directory;
    }
}
