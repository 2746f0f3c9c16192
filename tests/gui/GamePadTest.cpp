// Game pads against a scripted controller: ranges of triggers and sticks, latched hits, errors and rumble.

#include "gui/GamePad.h"
#include "platform/GameControllers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Vornek;

namespace
{
    // Replaces the controller source with one whose slot 0 answers from the members below. A test
    // plays the pad by changing reading or connected and then calling a GamePad method, which
    // polls the source.
    class GamePadTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Platform::SetGamePadSource(
                [this](int slot, Platform::PadReading& out) {
                    // Other slots report no pad, so at most one is ever listed.
                    if (slot != 0 || !connected)
                        return false;
                    out = reading;
                    return true;
                },
                [this](int slot, uint16_t left, uint16_t right) { rumbles.push_back({slot, left, right}); });
            // Clears the state a previous test left in the shared records.
            GamePad(0).GetConnected();
        }

        void TearDown() override
        {
            // The order matters: the disconnect has to be polled while this source is still
            // installed, so that the shared record is cleared. The source then has to go because
            // its callbacks capture the fixture.
            connected = false;
            GamePad(0).GetConnected();
            Platform::SetGamePadSource(nullptr, nullptr);
        }

        bool connected = true;
        Platform::PadReading reading;
        std::vector<std::tuple<int, int, int>> rumbles;
    };
}

TEST_F(GamePadTest, TriggersAndSticksMapToTheirRanges)
{
    struct Trigger
    {
        uint8_t value;
        float expected;
    };
    // A trigger value of 30 or less reads 0, and the rest is stretched over what remains: (142 -
    // 30) / (255 - 30) = 0.497778.
    for (const auto& test : {Trigger{30, 0.0f}, Trigger{0, 0.0f}, Trigger{255, 1.0f}, Trigger{142, 0.497778f}})
    {
        reading.righttrigger = test.value;
        reading.lefttrigger = test.value;
        EXPECT_NEAR(GamePad(0).GetAxisPosition(GAMEPADAXIS_RTRIGGER).x, test.expected, 1e-4f) << int(test.value);
        EXPECT_NEAR(GamePad(0).GetAxisPosition(GAMEPADAXIS_LTRIGGER).y, test.expected, 1e-4f) << int(test.value);
    }
    struct Stick
    {
        int16_t value;
        float left;
        float right;
    };
    // Each stick has its own dead zone, and 7849 already moves the left one but not the right. The
    // value is not shifted to start at 0: 7849 / (32767 - 7849) = 0.315, and 8689 / (32767 - 8689)
    // = 0.3609 on the right. Full deflection would exceed 1 and is clamped.
    for (const auto& test : {Stick{7848, 0.0f, 0.0f}, Stick{7849, 0.315f, 0.0f}, Stick{8689, 0.3487f, 0.3609f},
                             Stick{32767, 1.0f, 1.0f}, Stick{-32768, -1.0f, -1.0f}})
    {
        reading.leftx = test.value;
        reading.righty = test.value;
        EXPECT_NEAR(GamePad(0).GetAxisPosition(GAMEPADAXIS_LSTICK).x, test.left, 1e-3f) << test.value;
        EXPECT_NEAR(GamePad(0).GetAxisPosition(GAMEPADAXIS_RSTICK).y, test.right, 1e-3f) << test.value;
    }
}

TEST_F(GamePadTest, HitsLatchOncePerPress)
{
    GamePad pad(0);
    reading.buttons = 0x1000; // A
    EXPECT_TRUE(pad.ButtonDown(GAMEPADBUTTON_A));
    // The press was latched by the ButtonDown poll above, and reading the hit uses it up.
    EXPECT_TRUE(pad.ButtonHit(GAMEPADBUTTON_A));
    EXPECT_FALSE(pad.ButtonHit(GAMEPADBUTTON_A)) << "still held: no second hit";
    reading.buttons = 0;
    EXPECT_FALSE(pad.ButtonDown(GAMEPADBUTTON_A));
    reading.buttons = 0x1000;
    // Polls the new press so that a hit is waiting; without this, Flush would have nothing to
    // clear.
    pad.GetConnected();
    pad.Flush();
    EXPECT_FALSE(pad.ButtonHit(GAMEPADBUTTON_A)) << "flushed";
    // The release has to be polled too, since a hit needs a change from up to down between two
    // polls.
    reading.buttons = 0;
    pad.GetConnected();
    reading.buttons = 0x1000;
    pad.GetConnected();
    connected = false;
    EXPECT_FALSE(pad.ButtonHit(GAMEPADBUTTON_A)) << "a disconnect clears latched hits";
    EXPECT_FALSE(pad.ButtonDown(522)) << "the two unused buttons read up";
}

TEST_F(GamePadTest, OutOfRangeIndexesRaiseTheirMessages)
{
    // The last case has both indexes wrong and expects the controller message, so the controller
    // is checked first.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { GamePad(0).GetAxisPosition(12); }, "Axis index out of range."},
        {[] { GamePad(0).ButtonDown(511); }, "Button index out of range."},
        {[] { GamePad(0).ButtonHit(528); }, "Button index out of range."},
        {[] { GamePad().GetConnected(); }, "Controller index out of range."},
        {[] { GamePad().Flush(); }, "Controller index out of range."},
        {[] { GamePad(4).ButtonDown(600); }, "Controller index out of range."},
    };
    for (const auto& [call, message] : cases)
    {
        try
        {
            call();
            // Reached only when the call did not throw. It does not end the test, so later cases
            // still run.
            ADD_FAILURE() << message;
        }
        catch (const std::exception& error)
        {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

TEST_F(GamePadTest, ListsConnectedPadsAndRumblesInRange)
{
    const auto pads = GetGamePads();
    ASSERT_EQ(pads.size(), 1u);
    EXPECT_EQ(pads[0]->GetIndex(), 0);
    // 0.5 * 65535 = 32767.5 rounds up to 32768, and 2.0 is clamped to 65535. The -1.0 in the next
    // call becomes 0.
    pads[0]->Rumble(0.5f, 2.0f);
    pads[0]->Rumble(-1.0f, 1.0f);
    EXPECT_EQ(rumbles, (std::vector<std::tuple<int, int, int>>{{0, 32768, 65535}, {0, 0, 65535}}));
    connected = false;
    EXPECT_TRUE(GetGamePads().empty());
}
