// libFuzzer target: audio filter files ("audioFilter" JSON) read into an OpenAL effect and its slot, on OpenAL's
// silent output. Any bytes load or fail; nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "tests/audio/fuzz/NullSoundDevice.h"

#include "audio/AudioFilter.h"

void Vornek::Fuzzing::PrepareTarget()
{
    OpenNullSoundDevice();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    LoadAudioFilter(input.File("filter.json"), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
}
