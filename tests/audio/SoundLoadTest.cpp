/*
 * Checks the loading of wave files, from the bytes on disk to the samples in an OpenAL buffer. The
 * tests compose RIFF data by hand or through a helper, load it by path or from a stream, and
 * compare the sound's fields with what OpenAL reports for its buffer. Bad files must give no
 * sound, print the right error lines and leave no cache entry. Later tests cover sharing through
 * the cache, the lines printed, and how a copy differs before and after the samples are uploaded.
 */
#include "AudioTestSupport.h"

#include "core/FileQueries.h"
#include "core/Stream.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class SoundLoadTest : public AudioTest
    {
    protected:
        // What loading the file printed, and whether a sound came back.
        std::pair<std::string, bool> Load(const std::string& path, LoadFlags flags = LOAD_DEFAULT)
        {
            testing::internal::CaptureStdout();
            const bool loaded = LoadSound(WString::FromUtf8Lossy(path), flags) != nullptr;
            return {testing::internal::GetCapturedStdout(), loaded};
        }
    };
}

TEST_F(SoundLoadTest, AWaveFileFillsTheLayoutAndTheBuffer)
{
    struct Case
    {
        int channels, bits;
        int format;
    };
    for (const Case& c : {Case{1, 8, SOUND_MONO8}, Case{2, 8, SOUND_STEREO8}, Case{1, 16, SOUND_MONO16},
                          Case{2, 16, SOUND_STEREO16}})
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        // The bytes of one sample for every channel: 16-bit stereo gives 2 * 16 / 8 = 4, so 4000
        // frames are 16000 bytes and, at 8000 Hz, half a second.
        const int frame = c.channels * c.bits / 8;
        const auto path = WriteFile(folder, "layout.wav",
                                    WaveBytes({.channels = c.channels, .rate = 8000, .bits = c.bits,
                                               .data = std::string(size_t(frame) * 4000, '\x10')}));
        // All four layouts are written to one path; loading unmanaged makes sure each turn reads
        // its own file rather than a cached sound.
        auto sound = LoadSound(WString::FromUtf8Lossy(path), LoadFlags(LOAD_QUIET | LOAD_UNMANAGED));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->channels, c.channels);
        EXPECT_EQ(sound->bitrate, c.bits);
        EXPECT_EQ(sound->frequency, 8000);
        EXPECT_EQ(sound->format, c.format);
        EXPECT_FLOAT_EQ(sound->Length(), 0.5f);
        EXPECT_EQ(sound->data, nullptr) << "the samples moved into the buffer";
        ALint size = 0;
        alGetBufferi(sound->GetBuffer(), AL_SIZE, &size);
        EXPECT_EQ(size, frame * 4000);
        sound->path.clear();
    }
}

TEST_F(SoundLoadTest, ChunksBesideTheSamplesAreSkippedEvenWhenOddSized)
{
    // RIFF chunks are padded to an even size without counting the pad byte. The extra chunk states
    // 3 bytes but takes 4, so a reader that steps by the stated size lands on the pad byte instead
    // of the next chunk's id.
    const auto path = WriteFile(folder, "chunks.wav",
                                WaveBytes({.data = std::string(200, '\0'), .extra = "LIST" + Le32(3) + "abc" + std::string(1, '\0')}));
    auto sound = LoadSound(WString::FromUtf8Lossy(path), LOAD_QUIET);
    ASSERT_NE(sound, nullptr);
    ALint size = 0;
    alGetBufferi(sound->GetBuffer(), AL_SIZE, &size);
    EXPECT_EQ(size, 200);
    sound->path.clear();
}

TEST_F(SoundLoadTest, HostileFilesFailWithAnErrorLineAndCacheNothing)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* line; // the reader's own line, or "" when only the loading failure is reported
    };
    const std::string samples(64, '\0');
    // Hand-written RIFF sizes count everything after the size field: for mu-law that is 4 for
    // "WAVE", 24 for the format chunk with its header, 8 for the data header and 64 samples. The
    // chunk claiming 4 GB carries the largest 32-bit size, which must not wrap the reader's
    // position around. In the extensible case the sub-format begins with 3, not the 1 of PCM, and
    // the error names the outer tag, 0xFFFE or 65534.
    const Case cases[] = {
        {"24 bits", WaveBytes({.bits = 24, .data = samples}), "Error: Unsupported bit rate 24."},
        {"32 bits", WaveBytes({.bits = 32, .data = samples}), "Error: Unsupported bit rate 32."},
        {"three channels", WaveBytes({.channels = 3, .data = samples}), "Error: Unsupported number of channels 3."},
        {"no channels", WaveBytes({.channels = 0, .data = samples}), "Error: Unsupported number of channels 0."},
        {"rate 0", WaveBytes({.rate = 0, .data = samples}), "Error: Unsupported sample rate 0."},
        {"no data chunk", WaveBytes({.data = samples, .datachunk = false}), "Error: No data chunk found."},
        {"short format chunk", "RIFF" + Le32(24) + "WAVEfmt " + Le32(4) + "abcd" + "data" + Le32(0),
         "Error: Invalid format chunk."},
        {"unknown chunk claiming 4 GB", WaveBytes({.extra = "junk" + Le32(0xffffffffu), .datachunk = false}),
         "Error: No data chunk found."},
        {"data without a layout", WaveBytes({.data = samples, .format = false}), ""},
        // 8-bit mu-law samples are no PCM: played as such they are noise.
        {"mu-law", "RIFF" + Le32(4 + 24 + 8 + 64) + "WAVEfmt " + Le32(16) + Le16(7) + Le16(1) + Le32(8000) +
                       Le32(8000) + Le16(1) + Le16(8) + "data" + Le32(64) + samples,
         "Error: Unsupported audio format 7."},
        {"extensible, not PCM", "RIFF" + Le32(4 + 48 + 8 + 64) + "WAVEfmt " + Le32(40) + Le16(0xFFFE) + Le16(1) +
                                    Le32(8000) + Le32(16000) + Le16(2) + Le16(16) + Le16(22) + Le16(16) + Le32(4) +
                                    Le16(3) + std::string(14, '\0') + "data" + Le32(64) + samples,
         "Error: Unsupported audio format 65534."},
        {"half a frame", WaveBytes({.data = std::string(63, '\0')}), ""},
        {"empty data", WaveBytes({.data = ""}), ""},
        {"not a wave file", "RIFF" + Le32(4) + "AVI ", ""},
        {"empty file", "", ""},
        {"text", "hello, this is no sound", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The path is the same for every case. That works with managed loading because a failed
        // load caches nothing, which the last check of the loop confirms.
        const auto path = WriteFile(folder, "hostile.wav", c.bytes);
        const auto [output, loaded] = Load(path, LOAD_QUIET);
        EXPECT_FALSE(loaded);
        if (*c.line)
        {
            EXPECT_NE(output.find(c.line), std::string::npos) << output;
        }
        // This line comes from the loading by path and follows every failure, whether or not the
        // reader printed one of its own.
        EXPECT_NE(output.find("Error: Failed to load sound \""), std::string::npos) << output;
        EXPECT_EQ(FindCachedAsset(WString::FromUtf8Lossy(path)), nullptr);
    }
}

TEST_F(SoundLoadTest, ExtensibleWaveFilesOfPcmSamplesLoad)
{
    // The format chunk is 40 bytes long. Its first tag only says extensible; the real format is
    // the 1, for PCM, that opens the 16-byte sub-format. Two channels of 16 bits make 4 bytes a
    // frame, so 32000 bytes at 8000 Hz last one second.
    const std::string fmt = Le16(0xFFFE) + Le16(2) + Le32(8000) + Le32(32000) + Le16(4) + Le16(16) + Le16(22) +
                            Le16(16) + Le32(3) + Le16(1) + std::string(14, '\0');
    const std::string body = "WAVEfmt " + Le32(uint32_t(fmt.size())) + fmt + "data" + Le32(32000) +
                             std::string(32000, '\x20');
    const auto path = WriteFile(folder, "extensible.wav", "RIFF" + Le32(uint32_t(body.size())) + body);
    auto sound = LoadSound(WString::FromUtf8Lossy(path), LoadFlags(LOAD_QUIET | LOAD_UNMANAGED));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->format, SOUND_STEREO16);
    EXPECT_FLOAT_EQ(sound->Length(), 1.0f);
}

TEST_F(SoundLoadTest, ADataChunkClaimingMoreThanTheFileHoldsKeepsWhatIsThere)
{
    // The chunk states nearly 2 GB while 100 bytes follow, so the size has to be limited to what
    // the file really has before it is used.
    const auto path =
        WriteFile(folder, "cut.wav", WaveBytes({.data = std::string(100, '\0'), .datasize = 0x7ffffff0}));
    auto sound = LoadSound(WString::FromUtf8Lossy(path), LOAD_QUIET);
    ASSERT_NE(sound, nullptr);
    ALint size = 0;
    alGetBufferi(sound->GetBuffer(), AL_SIZE, &size);
    EXPECT_EQ(size, 100);
    sound->path.clear();
}

TEST_F(SoundLoadTest, AnUnusableLayoutLeavesAFreshEmptyBuffer)
{
    // One turn fails on the bit rate, with 24 bits mono, the other on the channel count, with 8
    // bits and three channels. In both a frame is 3 bytes, so the 96 bytes are 32 whole frames and
    // the size is no reason to refuse them.
    for (const int bits : {24, 8})
    {
        SCOPED_TRACE(bits);
        auto sound = std::make_shared<Sound>();
        ASSERT_TRUE(InitSound());
        sound->Reset();
        sound->channels = bits == 24 ? 1 : 3;
        sound->bitrate = bits;
        sound->frequency = MixRate;
        sound->data = CreateBuffer(96);
        const uint32_t before = sound->GetBuffer();
        EXPECT_FALSE(sound->Upload());
        EXPECT_NE(sound->GetBuffer(), 0u);
        EXPECT_TRUE(alIsBuffer(sound->GetBuffer()));
        // OpenAL may give a freed buffer name out again, so the old name is looked up only when
        // the new one differs.
        EXPECT_FALSE(before != sound->GetBuffer() && alIsBuffer(before)) << "the old buffer is gone";
        ALint size = -1;
        alGetBufferi(sound->GetBuffer(), AL_SIZE, &size);
        // The size began at -1, so 0 here is an answer from OpenAL and not an unanswered query.
        EXPECT_EQ(size, 0);
        EXPECT_EQ(sound->data, nullptr);
    }
}

TEST_F(SoundLoadTest, PathsNamingOneFileShareOneSoundUnlessUnmanaged)
{
    const auto path = WriteFile(folder, "shared.wav", WaveBytes({.data = std::string(64, '\0')}));
    const auto dotted = folder.Path("./sub/../shared.wav");
    // The directory has to exist before the dotted path is used, since a file system may refuse to
    // step into and back out of a missing one.
    std::filesystem::create_directory(folder.Path("sub"));
    auto first = LoadSound(WString::FromUtf8Lossy(path), LOAD_QUIET);
    auto second = LoadSound(WString::FromUtf8Lossy(dotted), LOAD_QUIET);
    ASSERT_NE(first, nullptr);
    // Same pointer, so the cache must treat the two spellings as one file.
    EXPECT_EQ(first, second);
    auto own = LoadSound(WString::FromUtf8Lossy(path), LoadFlags(LOAD_QUIET | LOAD_UNMANAGED));
    auto other = LoadSound(WString::FromUtf8Lossy(path), LoadFlags(LOAD_QUIET | LOAD_UNMANAGED));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, first);
    EXPECT_NE(own, other);
    EXPECT_NE(own->GetBuffer(), first->GetBuffer());
    // The second pointer is left out because it is the same sound as the first.
    for (auto* sound : {&first, &own, &other})
        (*sound)->path.clear();
}

TEST_F(SoundLoadTest, LinesOfLoadingAndFailing)
{
    const auto good = WriteFile(folder, "good.wav", WaveBytes({.data = std::string(64, '\0')}));
    const auto bad = WriteFile(folder, "bad.wav", "nothing");
    // An empty path is no error: nothing is loaded and nothing is printed, not even the loading
    // line.
    EXPECT_EQ(Load("").first, "");
    EXPECT_FALSE(Load("").second);

    // Both loads of the good file are unmanaged, so the second really loads again and its silence
    // is due to the quiet flag alone.
    auto [loud, loadedLoud] = Load(good, LOAD_UNMANAGED);
    EXPECT_NE(loud.find("Loading sound \""), std::string::npos);
    auto [quiet, loadedQuiet] = Load(good, LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    EXPECT_EQ(quiet.find("Loading sound"), std::string::npos);
    // The quiet flag drops the loading line but not the error.
    auto [failed, loadedBad] = Load(bad, LOAD_QUIET);
    EXPECT_NE(failed.find("Error: Failed to load sound \""), std::string::npos);
    EXPECT_FALSE(loadedBad);
}

TEST_F(SoundLoadTest, FromAStreamNothingIsCachedOrPrintedOnFailure)
{
    const auto good = WriteFile(folder, "stream.wav", WaveBytes({.data = std::string(64, '\0')}));
    // Four bytes of a correct start, so reading fails after the file has been recognised as far as
    // it goes.
    const auto bad = WriteFile(folder, "stream.bad", "RIFF");
    testing::internal::CaptureStdout();
    auto sound = LoadSound(ReadFile(WString::FromUtf8Lossy(good)), LOAD_QUIET);
    auto none = LoadSound(ReadFile(WString::FromUtf8Lossy(bad)), LOAD_QUIET);
    // Loading the same kind of bad data by path prints an error line; given a stream, the caller
    // learns of the failure only from the null result.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(FindCachedAsset(WString::FromUtf8Lossy(good)), nullptr);
    sound->path.clear();
}

TEST_F(SoundLoadTest, CopyOfPendingSamplesCopiesThemAndOfUploadedOnesIsEmpty)
{
    // Samples still waiting for upload are held in the data member. The copy must get a buffer of
    // its own, so that changing or uploading one sound does not affect the other.
    Sound pending;
    pending.data = CreateBuffer(4);
    std::memcpy(pending.data->Data(), "abcd", 4);
    auto copy = std::static_pointer_cast<Sound>(pending.Copy());
    ASSERT_NE(copy->data, nullptr);
    EXPECT_NE(copy->data, pending.data);
    EXPECT_EQ(std::string(copy->data->Data(), 4), "abcd");

    // Loading has moved these samples into the OpenAL buffer and left the data member null, so the
    // copy has none to take.
    auto loaded = Tone(440, 0.01);
    ASSERT_NE(loaded, nullptr);
    auto empty = std::static_pointer_cast<Sound>(loaded->Copy());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->data, nullptr);
    loaded->path.clear();
}
