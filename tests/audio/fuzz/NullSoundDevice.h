#pragma once

// The sound device of the audio fuzz targets: OpenAL's silent output, with the user's OpenAL settings ignored and
// render commands dropped (no window is ever made).

#include "tests/support/FuzzFolder.h"

#include "audio/SoundDevice.h"

#include <cstdlib>

namespace Vornek::Fuzzing
{
    inline void OpenNullSoundDevice()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
        DropRenderCommands();
        if (!InitSound())
            std::abort();
    }
}
