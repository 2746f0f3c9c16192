#pragma once

#include "core/Object.h"
#include "math/Vec2.h"

#include <memory>
#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    enum GamePadButton : int
    {
        GAMEPADBUTTON_DPADUP = 512,
        GAMEPADBUTTON_DPADDOWN = 513,
        GAMEPADBUTTON_DPADLEFT = 514,
        GAMEPADBUTTON_DPADRIGHT = 515,
        GAMEPADBUTTON_START = 516,
        GAMEPADBUTTON_BACK = 517,
        GAMEPADBUTTON_LTHUMB = 518,
        GAMEPADBUTTON_RTHUMB = 519,
        GAMEPADBUTTON_LSHOULDER = 520,
        GAMEPADBUTTON_RSHOULDER = 521,
        GAMEPADBUTTON_A = 524,
        GAMEPADBUTTON_B = 525,
        GAMEPADBUTTON_X = 526,
        GAMEPADBUTTON_Y = 527,
    };

    enum GamePadAxis : int
    {
        GAMEPADAXIS_RTRIGGER = 8,
        GAMEPADAXIS_LTRIGGER = 9,
        GAMEPADAXIS_RSTICK = 10,
        GAMEPADAXIS_LSTICK = 11,
    };

    // One of up to four game controllers. Every query reads the controller at that moment; nothing is polled in
    // the background. The state (down buttons, latched hits, axes) is shared by every object of one index.
    class GamePad : public Object
    {
    public:
        GamePad() = default;
        explicit GamePad(int index) : index(index) {}

        bool GetConnected();
        bool ButtonDown(int button);
        // True once per press: the latch is cleared by reading it.
        bool ButtonHit(int button);
        Vec2 GetAxisPosition(int axis);
        // Clears the latched hits without reading the controller.
        void Flush();
        // Motor speeds 0..1 each.
        void Rumble(float left, float right);
        int GetIndex() const { return index; }

        // Publishes "GamePadClass", "GetGamePads" and the GAMEPADBUTTON_ and GAMEPADAXIS_ constants.
        static void BindClass(sol::state* lua);

    private:
        void CheckIndex() const;
        void Read();

        int index = -1;
    };

    // The connected controllers, in index order.
    std::vector<std::shared_ptr<GamePad>> GetGamePads();
}
