#include "loaders/WAVSoundLoader.h"

#include "audio/Sound.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "io/Buffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace Vornek::Core
{
    namespace
    {
        struct ChunkHeader
        {
            std::array<char, 4> id{};
            uint32_t size = 0;
        };

        uint32_t LittleEndian32(const unsigned char* bytes)
        {
            return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        }

        uint16_t LittleEndian16(const unsigned char* bytes)
        {
            return uint16_t(bytes[0] | bytes[1] << 8);
        }

        uint64_t Remaining(Stream& stream)
        {
            const uint64_t size = stream.GetSize();
            const uint64_t position = stream.GetPosition();
            return size > position ? size - position : 0;
        }

        // Streams raise an error when asked past their end; every read is measured against what is left first.
        bool ReadExactly(Stream& stream, void* bytes, uint64_t count)
        {
            return Remaining(stream) >= count && stream.Read(bytes, count) == count;
        }

        bool ReadChunkHeader(Stream& stream, ChunkHeader& header)
        {
            unsigned char bytes[8];
            if (!ReadExactly(stream, bytes, 8))
                return false;
            std::memcpy(header.id.data(), bytes, 4);
            header.size = LittleEndian32(bytes + 4);
            return true;
        }

        bool Is(const ChunkHeader& header, const char* id)
        {
            return std::memcmp(header.id.data(), id, 4) == 0;
        }

        // Chunks are padded to an even size.
        void SkipChunk(Stream& stream, uint64_t size)
        {
            const uint64_t padded = size + (size & 1);
            stream.Seek(stream.GetPosition() + std::min(padded, Remaining(stream)));
        }

        bool Fail(const WString& message)
        {
            Print(message);
            return false;
        }

        WString Number(int value)
        {
            return WString::FromUtf8Lossy(std::to_string(value));
        }

        bool ReadFormat(Stream& stream, uint32_t size, Sound& sound)
        {
            unsigned char bytes[16];
            if (size < 16 || !ReadExactly(stream, bytes, 16))
                return Fail(u"Error: Invalid format chunk.");
            SkipChunk(stream, size - 16);
            sound.channels = LittleEndian16(bytes + 2);
            sound.frequency = int(LittleEndian32(bytes + 4) & 0x7fffffff);
            sound.bitrate = LittleEndian16(bytes + 14);
            if (sound.channels != 1 && sound.channels != 2)
                return Fail(u"Error: Unsupported number of channels " + Number(sound.channels) + u".");
            if (sound.bitrate != 8 && sound.bitrate != 16)
                return Fail(u"Error: Unsupported bit rate " + Number(sound.bitrate) + u".");
            if (sound.frequency == 0)
                return Fail(u"Error: Unsupported sample rate 0.");
            sound.format = sound.bitrate == 8 ? (sound.channels == 1 ? SOUND_MONO8 : SOUND_STEREO8)
                                              : (sound.channels == 1 ? SOUND_MONO16 : SOUND_STEREO16);
            return true;
        }

        // A data chunk that claims more than the file holds (a recorder that stopped before writing the size)
        // keeps what is there.
        bool ReadData(Stream& stream, uint32_t size, Sound& sound)
        {
            const uint64_t available = std::min<uint64_t>(size, Remaining(stream));
            auto data = CreateBuffer(available);
            if (available > 0 && !ReadExactly(stream, data->Data(), available))
                return Fail(u"Error: Failed to read sound data.");
            if (available == size && (size & 1) != 0 && Remaining(stream) > 0)
                stream.Seek(stream.GetPosition() + 1);
            sound.data = data;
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
                hasdata = true;
            }
            else
                SkipChunk(*stream, chunk.size);
        }
        if (!hasdata)
            return Fail(u"Error: No data chunk found.");
        return sound->Upload();
    }
}
