// libFuzzer target: audio filter files ("audioFilter" JSON) read into an OpenAL effect and its slot, on OpenAL's
// silent output. Any bytes load or fail; nothing may crash, overrun or leak.

#include "tests/support/FuzzTarget.h"

#include "audio/AudioFilter.h"
#include "audio/SoundDevice.h"

#include <cstdlib>

void Vornek::Fuzzing::PrepareTarget()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_CONF", "/dev/null", 1);
    DropRenderCommands();
    if (!InitSound())
        std::abort();
}

void Vornek::Fuzzing::ReadInput(const Input& input)
{
    LoadAudioFilter(input.File("filter.json"), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
}
