#include "audio/SoundDevice.h"

namespace Vornek
{
    void ShutdownSound()
    {
    }
}
