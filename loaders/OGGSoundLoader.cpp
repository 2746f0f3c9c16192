/*
 * Decodes an Ogg Vorbis stream into 16-bit samples and uploads them as a sound. Load checks the
 * leading magic, opens the stream through the three callbacks, validates the layout of the first
 * section and the declared length, and then lets Decode fill a fresh buffer. The sound's fields
 * are written after decoding has succeeded, so a refused stream leaves the sound as it was. The
 * library works on a raw pointer to the stream, which Load's shared pointer keeps alive until the
 * Ogg file is cleared.
 */
#include "loaders/OGGSoundLoader.h"

#include "audio/Sound.h"
#include "core/Print.h"
#include "core/Stream.h"
#include "io/Buffer.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <optional>
#include <string>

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
            // The library expects the result of fread, which counts items and not bytes. With size
            // 1, count 4096 and 100 bytes left, 100 bytes are read and 100 is returned.
            return size_t(stream.Read(bytes, available) / size);
        }

        int SeekBytes(void* source, ogg_int64_t offset, int whence)
        {
            auto& stream = *static_cast<Stream*>(source);
            // Any whence other than SEEK_SET and SEEK_CUR counts from the end, where useful
            // offsets are zero or negative: -100 in a stream of 1000 bytes gives 900.
            const int64_t base = whence == SEEK_SET ? 0
                                 : whence == SEEK_CUR ? int64_t(stream.GetPosition())
                                                      : int64_t(stream.GetSize());
            const int64_t target = base + offset;
            // A target equal to the size is accepted, because the library seeks to the end and
            // asks for the position to learn the length. Failure is a nonzero result, as with
            // fseek.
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

        // Decodes the whole stream as 16-bit little-endian samples into `samples`, which grows as they come; false
        // (with its line) on a decoding error or once the samples pass the `declared` bytes.
        bool Decode(OggVorbis_File& file, uint64_t declared, Buffer& samples)
        {
            char block[4096];
            int section = 0;
            for (;;)
            {
                // The arguments after the block size ask for little-endian, two-byte, signed
                // samples. One call may return fewer bytes than the block holds, so only a result
                // of 0 means the end.
                const long got = ov_read(&file, block, sizeof block, 0, 2, 1, &section);
                if (got == 0)
                    return true;
                // A hole is a gap in the data, after which decoding can go on. The result is then
                // shorter than the declared length.
                if (got == OV_HOLE)
                    continue;
                if (got < 0)
                    return Fail(u"Error: Failed to decode Ogg Vorbis data.");
                // A chained stream can change its layout between sections. The sound has a single
                // format, taken from section 0, so the section just decoded (-1 means the current
                // one) must match it.
                const vorbis_info* info = ov_info(&file, -1);
                if (!info || info->channels != ov_info(&file, 0)->channels || info->rate != ov_info(&file, 0)->rate)
                    return Fail(u"Error: Ogg Vorbis sections of different layouts are not supported.");
                const uint64_t size = samples.GetSize();
                // Tested before the buffer grows, so the samples stay within the declared size.
                if (size + uint64_t(got) > declared)
                    return Fail(u"Error: Ogg Vorbis stream holds more samples than it declares.");
                // The write lands behind the samples decoded so far, which have to survive the
                // resize. Data() is asked for afterwards because growing may move the storage.
                samples.Resize(size + uint64_t(got), true);
                std::memcpy(samples.Data() + size, block, size_t(got));
            }
        }

        // The length the stream declares (its last granule position less its first, over every link) in bytes
        // of 16-bit samples; empty when the stream gives none.
        std::optional<uint64_t> DeclaredBytes(OggVorbis_File& file, int channels)
        {
            const ogg_int64_t frames = ov_pcm_total(&file, -1);
            if (frames < 0)
                return std::nullopt;
            // Two bytes per sample and channel: 44100 stereo frames give 176400 bytes.
            return uint64_t(frames) * 2 * uint64_t(channels);
        }

        // Clears the library's state on whichever return leaves Load. The flag is set after a
        // successful open, so ov_clear does not run on a file that failed to open.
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
        // The size is compared first, since reading past the end raises an error where a short
        // stream should just be refused.
        if (stream->GetSize() < start + 4 || stream->Read(magic, 4) != 4 || std::memcmp(magic, "OggS", 4) != 0)
            return false;
        // The library parses from the first page header, so the magic has to be readable again.
        stream->Seek(start);

        OpenFile ogg;
        // With a null close callback, ov_clear leaves the stream to its owner.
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

        // Decoding is bounded by the declared length: a small file whose packets decode to far more samples than
        // its pages declare is refused instead of filling memory.
        const std::optional<uint64_t> declared = DeclaredBytes(ogg.file, info->channels);
        if (!declared)
            return Fail(u"Error: Invalid Ogg Vorbis stream.");
        // At 44100 Hz in stereo, 176400 bytes a second, the limit is reached after about 101
        // minutes.
        if (*declared > LargestDecodedSize)
            return Fail(u"Error: Ogg Vorbis sound is too long.");
        auto data = CreateBuffer();
        if (!Decode(ogg.file, *declared, *data))
            return false;
        const uint64_t decoded = data->GetSize();
        if (decoded == 0)
            return Fail(u"Error: No data chunk found.");
        sound->channels = info->channels;
        sound->frequency = int(info->rate);
        sound->bitrate = 16;
        sound->format = info->channels == 1 ? SOUND_MONO16 : SOUND_STEREO16;
        sound->data = data;
        // Taken from the bytes really decoded and not from the declared length, so holes shorten
        // it. 352800 bytes of 44100 Hz stereo give 352800 / 176400 = 2 seconds.
        sound->length = float(double(decoded) / (2.0 * info->channels * double(info->rate)));
        return sound->Upload();
    }
}
