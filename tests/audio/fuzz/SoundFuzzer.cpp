// libFuzzer target: WAV and Ogg Vorbis sounds read from a stream by the engine's sound loaders, then moved into an
// OpenAL buffer (on OpenAL's silent output) and played. Any bytes load or fail; a sound that loads has a finite
// length, and nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "tests/audio/OggEncoding.h"
#include "tests/audio/fuzz/NullSoundDevice.h"

#include "audio/Sound.h"
#include "audio/Speaker.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

void Vornek::Fuzzing::WriteSeeds(const std::filesystem::path& folder)
{
    std::ofstream(folder / "mono.ogg", std::ios::binary) << Testing::OggTone(1, 22050, 440, 0.05);
    std::ofstream(folder / "stereo.ogg", std::ios::binary) << Testing::OggTone(2, 8000, 1000, 0.1, 0.9);
}

void Vornek::Fuzzing::PrepareTarget()
{
    OpenNullSoundDevice();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    const auto sound = LoadSound(input.Stream(), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
    if (!sound)
        return;
    if (!std::isfinite(sound->Length()) || sound->Length() < 0)
        std::abort();
    if (const auto speaker = sound->Play())
        speaker->Stop();
}
