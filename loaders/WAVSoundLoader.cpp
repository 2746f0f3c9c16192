/*
 * Walks the chunks of a RIFF "WAVE" stream and fills a sound from them. After the 12-byte file
 * header, Load reads chunk headers until no complete one is left, passing "fmt " to ReadFormat and
 * "data" to ReadData and skipping the rest. ReadData computes the length from the layout fields
 * that ReadFormat stores in the sound, so it depends on the format chunk coming first. Both write
 * straight into the sound, which may therefore be partly filled when loading fails.
 */
#include "loaders/WAVSoundLoader.h"

#include "audio/Sound.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "io/Buffer.h"
#include "loaders/LoaderInput.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace Vornek::Core
{
    using namespace LoaderInput;

    namespace
    {
        // The id is four characters without a terminator, so it is compared by memcmp in Is and
        // not as a string.
        struct ChunkHeader
        {
            std::array<char, 4> id{};
            uint32_t size = 0;
        };

        bool ReadChunkHeader(Stream& stream, ChunkHeader& header)
        {
            unsigned char bytes[8];
            // Failing here is the normal end of the chunk loop, not an error, so nothing is
            // printed.
            if (!ReadExactly(stream, bytes, 8))
                return false;
            std::memcpy(header.id.data(), bytes, 4);
            header.size = Le32(bytes + 4);
            return true;
        }

        constexpr uint16_t kPcm = 1, kExtensible = 0xFFFE;

        bool Is(const ChunkHeader& header, const char* id)
        {
            return std::memcmp(header.id.data(), id, 4) == 0;
        }

        // Chunks are padded to an even size.
        void SkipChunk(Stream& stream, uint64_t size)
        {
            // A size of 7 skips 8 bytes. The sum is made in 64 bits, so 0xFFFFFFFF rounds up to
            // 4294967296 and does not wrap to 0.
            Skip(stream, size + (size & 1));
        }

        bool ReadFormat(Stream& stream, uint32_t size, Sound& sound)
        {
            unsigned char bytes[26];
            // 16 bytes are the basic PCM fields, and 26 reach just past the sub-format code at
            // offset 24. Of a 40-byte chunk, 26 are read and 14 skipped.
            const uint32_t read = std::min<uint32_t>(size, 26);
            if (size < 16 || !ReadExactly(stream, bytes, read))
                return Fail("Error: Invalid format chunk.");
            SkipChunk(stream, size - read);
            // Plain PCM, or the extensible layout whose sub-format is PCM; compressed samples are not PCM.
            const uint16_t encoding = Le16(bytes);
            // read is tested before offset 24 is looked at, since a shorter chunk leaves those
            // bytes unset.
            if (encoding != kPcm && !(encoding == kExtensible && read >= 26 && Le16(bytes + 24) == kPcm))
                return Fail("Error: Unsupported audio format " + std::to_string(encoding) + ".");
            sound.channels = Le16(bytes + 2);
            // Dropping the top bit keeps the rate from turning negative as an int. A field of
            // 0x80000000 becomes 0 and is refused below.
            sound.frequency = int(Le32(bytes + 4) & 0x7fffffff);
            sound.bitrate = Le16(bytes + 14);
            if (sound.channels != 1 && sound.channels != 2)
                return Fail("Error: Unsupported number of channels " + std::to_string(sound.channels) + ".");
            if (sound.bitrate != 8 && sound.bitrate != 16)
                return Fail("Error: Unsupported bit rate " + std::to_string(sound.bitrate) + ".");
            if (sound.frequency == 0)
                return Fail("Error: Unsupported sample rate 0.");
            sound.format = sound.bitrate == 8 ? (sound.channels == 1 ? SOUND_MONO8 : SOUND_STEREO8)
                                              : (sound.channels == 1 ? SOUND_MONO16 : SOUND_STEREO16);
            return true;
        }

        // A data chunk that claims more than the file holds (a recorder that stopped before writing the size)
        // keeps what is there.
        bool ReadData(Stream& stream, uint32_t size, Sound& sound)
        {
            // A claimed size of 0xFFFFFFFF with 1000 bytes left yields a buffer of 1000, so memory
            // follows the file and not the claim.
            const uint64_t available = std::min<uint64_t>(size, Remaining(stream));
            auto data = CreateBuffer(available);
            if (available > 0 && !ReadExactly(stream, data->Data(), available))
                return Fail("Error: Failed to read sound data.");
            // Steps over the padding byte of an odd chunk, but only when more bytes follow: a file
            // may end without the padding.
            if (available == size && (size & 1) != 0 && Remaining(stream) > 0)
                stream.Seek(stream.GetPosition() + 1);
            sound.data = data;
            // This is bytes per second: 16-bit stereo at 44100 Hz gives 176400, so 88200 bytes
            // last 0.5 seconds. The test for zero below avoids a division by zero.
            const double framebytes = double(sound.bitrate / 8) * double(sound.frequency) * double(sound.channels);
            sound.length = framebytes > 0 ? float(double(available) / framebytes) : 0.0f;
            return true;
        }
    }

    WAVSoundLoader::WAVSoundLoader()
    {
        extensions = {u"wav"};
    }

    bool WAVSoundLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags)
    {
        auto sound = std::dynamic_pointer_cast<Sound>(asset);
        if (!stream || !sound)
            return false;
        unsigned char header[12];
        if (!ReadExactly(*stream, header, 12) || std::memcmp(header, "RIFF", 4) != 0 ||
            std::memcmp(header + 8, "WAVE", 4) != 0)
            return false;
        bool hasdata = false;
        ChunkHeader chunk;
        while (ReadChunkHeader(*stream, chunk))
        {
            if (Is(chunk, "fmt "))
            {
                if (!ReadFormat(*stream, chunk.size, *sound))
                    return false;
            }
            else if (Is(chunk, "data"))
            {
                if (!ReadData(*stream, chunk.size, *sound))
                    return false;
                // A further data chunk replaces the buffer and length of the one before it.
                hasdata = true;
            }
            else
                SkipChunk(*stream, chunk.size);
        }
        if (!hasdata)
            return Fail("Error: No data chunk found.");
        return sound->Upload();
    }
}
