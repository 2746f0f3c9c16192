/*
 * Plays a short sine tone through OpenAL Soft into a wave file instead of a sound card, then reads
 * the file back to show that sound was mixed. The configuration has to be in place before the
 * first OpenAL call, and the file is examined only after the device is closed.
 */
#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    namespace fs = std::filesystem;

    // OpenAL Soft reads its configuration when it is first used: point it at the wave-file writer.
    fs::path ConfigureWaveFileOutput(const fs::path& folder)
    {
        const fs::path wave = folder / "out.wav";
        const fs::path config = folder / "alsoft.conf";
        std::ofstream(config) << "[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\n"
                              << "[wave]\nfile=" << wave.string() << "\n";
        setenv("ALSOFT_CONF", config.c_str(), 1);
        return wave;
    }

    std::vector<int16_t> SineWave(int frequency, int rate, double seconds)
    {
        // 44100 samples a second for 0.25 seconds gives 11025.
        std::vector<int16_t> samples(static_cast<size_t>(rate * seconds));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * frequency * double(i) / rate));
        return samples;
    }

    int PeakOfWaveData(const fs::path& wave)
    {
        std::ifstream in(wave, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int peak = 0;
        // Samples are little-endian: bytes FF FF join to 65535, which the int16_t cast makes -1.
        // Widening to int before abs keeps -32768 from overflowing, and the i + 1 test leaves out
        // an odd last byte.
        for (size_t i = 44; i + 1 < bytes.size(); i += 2)  // 16-bit PCM after the RIFF header
            peak = std::max(peak, std::abs(int(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)))));
        return peak;
    }
}

TEST(OpenAlCanary, PlaysABufferIntoTheWaveFileDevice)
{
    const fs::path folder = fs::temp_directory_path() / ("vornek-openal-canary-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path wave = ConfigureWaveFileOutput(folder);

    // The default device is the wave writer, the one driver the configuration lists.
    ALCdevice* device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    ALCcontext* context = alcCreateContext(device, nullptr);
    ASSERT_TRUE(alcMakeContextCurrent(context));

    const auto samples = SineWave(440, 44100, 0.25);
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * sizeof(int16_t)), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcePlay(source);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);

    ALint state = AL_PLAYING;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Playback advances on the library's own thread, so the state is polled; the deadline ends the
    // wait if the tone never stops.
    while (state == AL_PLAYING && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    EXPECT_EQ(state, AL_STOPPED);

    // A buffer can't be deleted while a source uses it, nor a device closed while it has a
    // context, hence this order.
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);  // the wave writer completes its file here

    ASSERT_TRUE(fs::exists(wave));
    // A quarter second of 16-bit stereo is 11025 frames of 4 bytes, 44100 in all, after the
    // 44-byte header.
    EXPECT_GT(fs::file_size(wave), 44u + 44100u);
    EXPECT_GT(PeakOfWaveData(wave), 2000) << "the played buffer never reached the output";
    fs::remove_all(folder);
}
