#pragma once

#include <cstdint>
#include <functional>

namespace Vornek::Platform
{
    // One game controller read at one moment, laid out as the engine expects pads: a 16-bit button word (bit 0
    // d-pad up, 1 down, 2 left, 3 right, 4 start, 5 back, 6 left stick, 7 right stick, 8 left shoulder, 9 right
    // shoulder, 12 A, 13 B, 14 X, 15 Y), triggers 0..255, sticks -32768..32767 with y up.
    struct PadReading
    {
        uint16_t buttons = 0;
        uint8_t lefttrigger = 0;
        uint8_t righttrigger = 0;
        int16_t leftx = 0;
        int16_t lefty = 0;
        int16_t rightx = 0;
        int16_t righty = 0;
    };

    constexpr int MaxGamePads = 4;

    // Reads pad `slot` (0..3; pads take the slots in the order they were plugged in); false when none is there.
    bool ReadGamePad(int slot, PadReading& reading);
    // Sets the two motor speeds (0..65535) of pad `slot`; nothing when there is none.
    void RumbleGamePad(int slot, uint16_t left, uint16_t right);

    // Test seam: pads are read from `read` and rumbled through `rumble` until both are reset with empty ones.
    void SetGamePadSource(std::function<bool(int slot, PadReading& reading)> read,
                          std::function<void(int slot, uint16_t left, uint16_t right)> rumble);
}
