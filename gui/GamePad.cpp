/*
 * Reads game controllers on demand and turns raw readings into button and axis values. A query
 * checks the index, calls Read to bring the shared state up to date and answers from that state. A
 * press that begins and ends between two queries is not seen.
 */
#include "gui/GamePad.h"

#include "core/Print.h"
#include "platform/GameControllers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace Vornek
{
    namespace
    {
        // A latched hit stays set until ButtonHit or Flush clears it or the controller is lost.
        struct PadState
        {
            bool connected = false;
            Vec2 righttrigger;
            Vec2 lefttrigger;
            Vec2 rightstick;
            Vec2 leftstick;
            std::array<bool, 16> down = {};
            std::array<bool, 16> hit = {};
        };

        constexpr int FirstButton = 512;
        constexpr int TriggerThreshold = 30;
        constexpr float TriggerRange = 225.0f;
        constexpr int LeftDeadZone = 7849;
        constexpr float LeftScale = 4.0131632e-5f;
        constexpr int RightDeadZone = 8689;
        constexpr float RightScale = 4.153169e-5f;

        std::array<PadState, Platform::MaxGamePads>& States()
        {
            static std::array<PadState, Platform::MaxGamePads> states;
            return states;
        }

        // Maps 30..255 to 0..1 and anything below to 0: 142 gives 112 / 225, about 0.5, and 255
        // gives 1.
        float Trigger(uint8_t value)
        {
            return std::clamp((float(value) - TriggerThreshold) / TriggerRange, 0.0f, 1.0f);
        }

        // Values inside the dead zone give exactly 0, so a resting stick does not drift: 5000 on
        // the left stick is 0. The clamp limits the rest to -1..1.
        float StickComponent(int16_t value, int deadzone, float scale)
        {
            if (std::abs(int(value)) < deadzone)
                return 0.0f;
            return std::clamp(float(value) * scale, -1.0f, 1.0f);
        }
    }

    // Must run before States() is indexed; a default-made pad has index -1 and is refused here.
    void GamePad::CheckIndex() const
    {
        if (index < 0 || index >= Platform::MaxGamePads)
            RuntimeError("Controller index out of range.");
    }

    void GamePad::Read()
    {
        PadState& state = States()[size_t(index)];
        Platform::PadReading reading;
        if (!Platform::ReadGamePad(index, reading))
        {
            // A lost controller forgets its held buttons and latched hits, so a button already
            // held when it comes back counts as a new press.
            state = PadState();
            return;
        }
        state.connected = true;
        const float right = Trigger(reading.righttrigger), left = Trigger(reading.lefttrigger);
        state.righttrigger = Vec2(right, right);
        state.lefttrigger = Vec2(left, left);
        state.leftstick = Vec2(StickComponent(reading.leftx, LeftDeadZone, LeftScale),
                               StickComponent(reading.lefty, LeftDeadZone, LeftScale));
        state.rightstick = Vec2(StickComponent(reading.rightx, RightDeadZone, RightScale),
                                StickComponent(reading.righty, RightDeadZone, RightScale));
        for (size_t bit = 0; bit < 16; ++bit)
        {
            const bool pressed = (reading.buttons >> bit) & 1u;
            // Only the change from up to down sets the latch, and a release leaves it set. A press
            // first seen by another query is therefore still reported by a later ButtonHit.
            if (pressed && !state.down[bit])
                state.hit[bit] = true;
            state.down[bit] = pressed;
        }
    }

    bool GamePad::GetConnected()
    {
        CheckIndex();
        Read();
        return States()[size_t(index)].connected;
    }

    bool GamePad::ButtonDown(int button)
    {
        CheckIndex();
        // The accepted numbers 512..527 are the 16 bits of the reading in order, so 524 is bit 12.
        if (button < FirstButton || button > FirstButton + 15)
            RuntimeError("Button index out of range.");
        Read();
        return States()[size_t(index)].down[size_t(button - FirstButton)];
    }

    bool GamePad::ButtonHit(int button)
    {
        CheckIndex();
        if (button < FirstButton || button > FirstButton + 15)
            RuntimeError("Button index out of range.");
        Read();
        bool& hit = States()[size_t(index)].hit[size_t(button - FirstButton)];
        const bool was = hit;
        // Cleared in the shared state, so another object of the same index will not report this
        // press.
        hit = false;
        return was;
    }

    Vec2 GamePad::GetAxisPosition(int axis)
    {
        CheckIndex();
        if (axis < GAMEPADAXIS_RTRIGGER || axis > GAMEPADAXIS_LSTICK)
            RuntimeError("Axis index out of range.");
        Read();
        const PadState& state = States()[size_t(index)];
        switch (axis)
        {
        case GAMEPADAXIS_RTRIGGER:
            return state.righttrigger;
        case GAMEPADAXIS_LTRIGGER:
            return state.lefttrigger;
        case GAMEPADAXIS_RSTICK:
            return state.rightstick;
        default:
            return state.leftstick;
        }
    }

    void GamePad::Flush()
    {
        CheckIndex();
        // The held buttons are kept, so a button still held does not latch again until it was seen
        // released.
        States()[size_t(index)].hit.fill(false);
    }

    void GamePad::Rumble(float left, float right)
    {
        const auto speed = [](float value) {
            // The clamp comes before the narrowing: 1.5 would give 98303, which does not fit 16
            // bits. 0.5 gives 32768.
            return uint16_t(std::clamp(std::lround(double(value) * 65535.0), 0L, 65535L));
        };
        Platform::RumbleGamePad(index, speed(left), speed(right));
    }

    std::vector<std::shared_ptr<GamePad>> GetGamePads()
    {
        std::vector<std::shared_ptr<GamePad>> connected;
        for (int index = 0; index < Platform::MaxGamePads; ++index)
        {
            auto pad = std::make_shared<GamePad>(index);
            if (pad->GetConnected())
                connected.push_back(pad);
        }
        return connected;
    }
}
