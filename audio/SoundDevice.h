#pragma once

namespace Vornek
{
    // Closes the sound device and its context; the engine object calls it during shut-down. Nothing is open until
    // the audio side is built.
    void ShutdownSound();
}
