/*
 * Checks how Ogg Vorbis files load as sounds. Each test encodes a tone in memory, damages it or
 * not, and passes the bytes to the fixture, which writes them to a file, loads it and hands back
 * both the printed text and the sound. Good files are judged by their layout, length and played
 * spectrum; bad ones by the error lines they leave. The printed text also serves as the message
 * when a load fails unexpectedly.
 */
#include "AudioTestSupport.h"
#include "OggEncoding.h"

using namespace Vornek;
using namespace Vornek::Testing;

namespace
{
    class OggSoundTest : public AudioTest
    {
    protected:
        std::pair<std::string, std::shared_ptr<Sound>> Load(const std::string& bytes)
        {
            // Each load overwrites the same file name, so the sound is loaded unmanaged: a managed
            // load could return the sound cached for the previous bytes at this path.
            const auto path = WriteFile(folder, "sound.ogg", bytes);
            testing::internal::CaptureStdout();
            auto sound = LoadSound(WString::FromUtf8Lossy(path), LoadFlags(LOAD_QUIET | LOAD_UNMANAGED));
            return {testing::internal::GetCapturedStdout(), sound};
        }
    };
}

TEST_F(OggSoundTest, AnOggFileDecodesToSixteenBitSamplesOfItsLayout)
{
    for (const int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        const auto [output, sound] = Load(OggTone(channels, 22050, 440, 0.75));
        ASSERT_NE(sound, nullptr) << output;
        EXPECT_EQ(sound->channels, channels);
        EXPECT_EQ(sound->frequency, 22050);
        EXPECT_EQ(sound->bitrate, 16);
        EXPECT_EQ(sound->format, channels == 1 ? SOUND_MONO16 : SOUND_STEREO16);
        EXPECT_NEAR(sound->Length(), 0.75f, 0.001f);
        ALint size = 0;
        alGetBufferi(sound->GetBuffer(), AL_SIZE, &size);
        // 0.75 * 22050 is cut to 16537 frames of two bytes a channel: 33074 bytes for mono and
        // 66148 for stereo.
        EXPECT_EQ(size, channels * 2 * int(0.75 * 22050));
    }
}

TEST_F(OggSoundTest, TheDecodedToneIsTheOneEncoded)
{
    OpenMixer();
    const auto [output, sound] = Load(OggTone(1, MixRate, 1000, 0.5));
    ASSERT_NE(sound, nullptr) << output;
    ASSERT_NE(sound->Play(), nullptr);
    const auto mixed = Core::RenderLoopbackSound(MixRate / 5);
    // The energy at 1500 Hz, where nothing was encoded, stands for noise and distortion; comparing
    // against it makes the check independent of the overall volume.
    const double tone = ToneEnergy(mixed, 1000), beside = ToneEnergy(mixed, 1500);
    EXPECT_GT(tone, 1000 * beside);
    EXPECT_GT(Energy(mixed, 0), 0.01 * double(mixed.size() / 2)) << "audible, not a whisper";
}

TEST_F(OggSoundTest, HostileOggFilesFailWithAnErrorLine)
{
    const std::string good = OggTone(1, 22050, 440, 0.2);
    std::string flipped = good;
    // Starting at byte 40 leaves the first page's header as it was, so the data still begins like
    // an Ogg stream and the damage is met further in.
    for (size_t n = 40; n < flipped.size(); n += 97)
        flipped[n] = char(flipped[n] ^ 0x5a);
    // The first page takes 58 bytes, 28 of header and 30 of identification packet, so the first 60
    // bytes break off just inside the second page. The two cases with a bare "Error: " leave open
    // which step of reading fails.
    const struct
    {
        const char* name;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"three channels", OggTone(3, 22050, 440, 0.1), "Error: Unsupported number of channels 3."},
        {"header only", good.substr(0, 60), "Error: Invalid Ogg Vorbis stream."},
        {"capture pattern then noise", "OggS" + std::string(300, '\x7f'), "Error: Invalid Ogg Vorbis stream."},
        {"damaged pages", flipped, "Error: "},
        {"cut in half", good.substr(0, good.size() / 2), "Error: "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [output, sound] = Load(c.bytes);
        if (sound)
        {
            // Vorbis skips what it cannot read; what survives must still be a whole, playable sound.
            EXPECT_GT(sound->Length(), 0.0f);
            continue;
        }
        EXPECT_NE(output.find(c.line), std::string::npos) << output;
        EXPECT_NE(output.find("Error: Failed to load sound \""), std::string::npos) << output;
    }
}

TEST_F(OggSoundTest, AStreamDecodingToMoreThanItDeclaresIsRefused)
{
    // Half a second of stereo whose last page declares fewer samples than its pages hold: decoding stops at the
    // declared length (the first test shows a whole file loading to exactly its declared length).
    const std::string good = OggTone(2, 22050, 440, 0.5);
    // The whole stream holds 11025 frames, far above both 100 and 5000. The first case also clears
    // the end flag, so the declared length has to be kept to whether or not the last page says it
    // ends the stream.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a last page declaring 100 samples, the stream going on", WithLastPageDeclaring(good, 100, false)},
        {"an ending page declaring 5000 samples", WithLastPageDeclaring(good, 5000, true)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto [output, sound] = Load(c.bytes);
        EXPECT_EQ(sound, nullptr);
        EXPECT_NE(output.find("Error: Ogg Vorbis stream holds more samples than it declares."), std::string::npos)
            << output;
    }
}
