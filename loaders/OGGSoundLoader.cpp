#include "loaders/OGGSoundLoader.h"

#include "audio/Sound.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "io/Buffer.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <string>
#include <vector>

namespace Vornek::Core
{
    namespace
    {
        // libvorbisfile reads through these; the stream raises an error when asked past its end, so every read is
        // measured against what is left.
        size_t ReadBytes(void* bytes, size_t size, size_t count, void* source)
        {
            auto& stream = *static_cast<Stream*>(source);
            const uint64_t total = stream.GetSize(), position = stream.GetPosition();
            const uint64_t wanted = uint64_t(size) * count;
            const uint64_t available = total > position ? std::min(wanted, total - position) : 0;
            if (available == 0 || size == 0)
                return 0;
            return size_t(stream.Read(bytes, available) / size);
        }

        int SeekBytes(void* source, ogg_int64_t offset, int whence)
        {
            auto& stream = *static_cast<Stream*>(source);
            const int64_t base = whence == SEEK_SET ? 0
                                 : whence == SEEK_CUR ? int64_t(stream.GetPosition())
                                                      : int64_t(stream.GetSize());
            const int64_t target = base + offset;
            if (target < 0 || uint64_t(target) > stream.GetSize())
                return -1;
            stream.Seek(uint64_t(target));
            return 0;
        }

        long TellBytes(void* source) { return long(static_cast<Stream*>(source)->GetPosition()); }

        bool Fail(const WString& message)
        {
            Print(message);
            return false;
        }

        WString Number(long value) { return WString::FromUtf8Lossy(std::to_string(value)); }

        // Decodes the whole stream as 16-bit little-endian samples; false (with its line) on a decoding error or
        // a sound over the size limit.
        bool Decode(OggVorbis_File& file, std::vector<char>& samples)
        {
            char block[4096];
            int section = 0;
            for (;;)
            {
                const long got = ov_read(&file, block, sizeof block, 0, 2, 1, &section);
                if (got == 0)
                    return true;
                if (got == OV_HOLE)
                    continue;
                if (got < 0)
                    return Fail(u"Error: Failed to decode Ogg Vorbis data.");
                const vorbis_info* info = ov_info(&file, -1);
                if (!info || info->channels != ov_info(&file, 0)->channels || info->rate != ov_info(&file, 0)->rate)
                    return Fail(u"Error: Ogg Vorbis sections of different layouts are not supported.");
                if (samples.size() + size_t(got) > OGGSoundLoader::LargestDecodedSize)
                    return Fail(u"Error: Ogg Vorbis sound is too long.");
                samples.insert(samples.end(), block, block + got);
            }
        }

        struct OpenFile
        {
            OggVorbis_File file{};
            bool open = false;
            ~OpenFile()
            {
                if (open)
                    ov_clear(&file);
            }
        };
    }

    OGGSoundLoader::OGGSoundLoader()
    {
        extensions = {u"ogg"};
    }

    bool OGGSoundLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, LoadFlags)
    {
        auto sound = std::dynamic_pointer_cast<Sound>(asset);
        if (!stream || !sound)
            return false;
        const uint64_t start = stream->GetPosition();
        char magic[4] = {};
        if (stream->GetSize() < start + 4 || stream->Read(magic, 4) != 4 || std::memcmp(magic, "OggS", 4) != 0)
            return false;
        stream->Seek(start);

        OpenFile ogg;
        const ov_callbacks callbacks{ReadBytes, SeekBytes, nullptr, TellBytes};
        if (ov_open_callbacks(stream.get(), &ogg.file, nullptr, 0, callbacks) != 0)
            return Fail(u"Error: Invalid Ogg Vorbis stream.");
        ogg.open = true;
        const vorbis_info* info = ov_info(&ogg.file, 0);
        if (!info)
            return Fail(u"Error: Invalid Ogg Vorbis stream.");
        if (info->channels != 1 && info->channels != 2)
            return Fail(u"Error: Unsupported number of channels " + Number(info->channels) + u".");
        if (info->rate <= 0 || info->rate > 384000)
            return Fail(u"Error: Unsupported sample rate " + Number(info->rate) + u".");

        std::vector<char> samples;
        if (!Decode(ogg.file, samples))
            return false;
        if (samples.empty())
            return Fail(u"Error: No data chunk found.");
        sound->channels = info->channels;
        sound->frequency = int(info->rate);
        sound->bitrate = 16;
        sound->format = info->channels == 1 ? SOUND_MONO16 : SOUND_STEREO16;
        auto data = CreateBuffer(samples.size());
        std::memcpy(data->Data(), samples.data(), samples.size());
        sound->data = data;
        sound->length = float(double(samples.size()) / (2.0 * info->channels * double(info->rate)));
        return sound->Upload();
    }
}
