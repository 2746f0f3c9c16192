#pragma once

#include <memory>

namespace Vornek
{
    class World;

    // Opens the default sound device and its context on first use; true while a device is open. Prints
    // "Error: Failed to initialize sound device." when there is none.
    bool InitSound();
    // Stops every listed speaker, then closes the sound device and its context; the engine object calls it during
    // shut-down. A later InitSound opens a new device.
    void ShutdownSound();
    // Places the listener at the world's listener entity and drops finished speakers; nothing without a device.
    void UpdateSound(const std::shared_ptr<World>& world);
    // Drops the engine's weak speaker entries whose speaker is gone or stopped, releasing the speaker a sound's
    // Play made once it has stopped. Safe to reach again from a speaker's destructor while it runs.
    void PruneSpeakers();
    // Switches head-related rendering; true when the device reports the requested state in force.
    bool SetHrtf(bool enable);
    // The state SetHrtf last put in force.
    bool GetHrtf();
}
