/*
 * Maps SDL game controllers to a fixed set of slots and converts their state to the engine's pad
 * layout. Reading and rumbling both refresh the slots first, so pads are opened and closed as a
 * side effect of use and no plug events have to be handled. An open pad keeps its slot until it is
 * detached, whatever happens to the others. A test source, when set, is asked before any of this
 * and SDL is then not touched.
 */
#include "platform/GameControllers.h"

#include "platform/SdlEvents.h"

#include <SDL.h>

#include <algorithm>
#include <array>

namespace Vornek::Platform
{
    namespace
    {
        struct Source
        {
            std::function<bool(int, PadReading&)> read;
            std::function<void(int, uint16_t, uint16_t)> rumble;
        };

        Source& TestSource()
        {
            static Source source;
            return source;
        }

        // The open controllers by slot, null where a slot is free. The array lives as long as the
        // process, so slots stay the same between calls.
        std::array<SDL_GameController*, MaxGamePads>& Slots()
        {
            static std::array<SDL_GameController*, MaxGamePads> slots = {};
            return slots;
        }

        // Drops detached pads and gives newly attached ones the free slots.
        void RefreshSlots()
        {
            // Without the SDL subsystems the slots stay as they are.
            if (!Sdl::Require(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS))
                return;
            SDL_GameControllerUpdate();
            auto& slots = Slots();
            // Detached pads go first, so that their slots are free for the new ones in the same
            // pass.
            for (auto& slot : slots)
            {
                if (slot && !SDL_GameControllerGetAttached(slot))
                {
                    SDL_GameControllerClose(slot);
                    slot = nullptr;
                }
            }
            for (int index = 0; index < SDL_NumJoysticks(); ++index)
            {
                if (!SDL_IsGameController(index))
                    continue;
                // Device indexes shift as pads come and go, so an open pad is recognised by its
                // instance id. Without this check a pad would take a second slot on the next
                // refresh.
                const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
                const bool known = std::any_of(slots.begin(), slots.end(), [id](SDL_GameController* slot) {
                    return slot && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) == id;
                });
                if (known)
                    continue;
                const auto free = std::find(slots.begin(), slots.end(), nullptr);
                // With all slots taken, further pads wait until a refresh finds one free.
                if (free == slots.end())
                    return;
                *free = SDL_GameControllerOpen(index);
            }
        }

        int16_t Upward(int16_t value)
        {
            // SDL's y axis grows downward. The negative of -32768 is 32768, which does not fit 16
            // bits, so it becomes 32767.
            return value == -32768 ? int16_t(32767) : int16_t(-value);
        }

        uint8_t TriggerByte(int16_t value)
        {
            // Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255.
            return uint8_t(std::clamp(int(value), 0, 32767) * 255 / 32767);
        }
    }

    bool ReadGamePad(int slot, PadReading& reading)
    {
        // Cleared before anything can fail, so a false return from the code below leaves a pad at
        // rest.
        reading = {};
        if (TestSource().read)
            return TestSource().read(slot, reading);
        if (slot < 0 || slot >= MaxGamePads)
            return false;
        RefreshSlots();
        SDL_GameController* pad = Slots()[size_t(slot)];
        if (!pad)
            return false;
        // Pairs of SDL button and bit number in the button word. Bits 10 and 11 have no button and
        // stay 0; A alone gives 0x1000.
        static constexpr std::array<std::pair<SDL_GameControllerButton, int>, 14> bits = {{
            {SDL_CONTROLLER_BUTTON_DPAD_UP, 0}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 2}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 3},
            {SDL_CONTROLLER_BUTTON_START, 4}, {SDL_CONTROLLER_BUTTON_BACK, 5},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, 6}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 7},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 8}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 9},
            {SDL_CONTROLLER_BUTTON_A, 12}, {SDL_CONTROLLER_BUTTON_B, 13}, {SDL_CONTROLLER_BUTTON_X, 14},
            {SDL_CONTROLLER_BUTTON_Y, 15},
        }};
        for (const auto& [button, bit] : bits)
        {
            if (SDL_GameControllerGetButton(pad, button))
                reading.buttons = uint16_t(reading.buttons | (1u << bit));
        }
        reading.lefttrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        reading.righttrigger = TriggerByte(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        reading.leftx = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        reading.lefty = Upward(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
        reading.rightx = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
        reading.righty = Upward(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
        return true;
    }

    void RumbleGamePad(int slot, uint16_t left, uint16_t right)
    {
        if (TestSource().rumble)
        {
            TestSource().rumble(slot, left, right);
            return;
        }
        if (slot < 0 || slot >= MaxGamePads)
            return;
        RefreshSlots();
        // SDL replaces the running rumble with each call, so two zero speeds stop it. The longest
        // duration the argument can hold is asked for, as callers give none.
        if (SDL_GameController* pad = Slots()[size_t(slot)])
            SDL_GameControllerRumble(pad, left, right, 0xFFFFFFFFu);
    }

    void SetGamePadSource(std::function<bool(int, PadReading&)> read,
                          std::function<void(int, uint16_t, uint16_t)> rumble)
    {
        TestSource() = {std::move(read), std::move(rumble)};
    }
}
