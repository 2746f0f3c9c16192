// Sliders of the three looks driven by window input through a real interface: values, events, knob geometry and
// the held-arrow repeat.

#include "InterfaceFixture.h"

#include "core/Timer.h"
#include "gui/KeyCode.h"
#include "gui/Slider.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // Adds a recorder for the actions of one slider to the interface fixture. Watch has to run
    // before Actions, because the recorder pointer is null until then.
    class SliderInput : public InterfaceFixture
    {
    protected:
        // Returns the action values in the order they were sent, so one comparison checks the
        // values, their order and that there were no extra events.
        std::vector<int> Actions() const
        {
            std::vector<int> data;
            for (const auto& e : actions->events)
                data.push_back(e.data);
            return data;
        }

        // The pointer arrives at a point: the entering event, then a move there (a slider tracks its parts on moves).
        void Point(int x, int y)
        {
            Send(EVENT_MOUSEMOVE, 0, x, y);
            Send(EVENT_MOUSEMOVE, 0, x, y);
        }

        void Watch(const std::shared_ptr<Slider>& slider) { actions = WidgetEvents::On(EVENT_WIDGETACTION, slider); }

        std::shared_ptr<WidgetEvents> actions;
    };
}

TEST_F(SliderInput, ScrollBarKnobFollowsVisibleShareAndValue)
{
    const auto bar = CreateSlider(10, 0, 16, 200, ui->root, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetRange().x, 1.0);
    EXPECT_EQ(bar->GetRange().y, 10.0);
    // Two arrow boxes of 16 leave 200 - 32 = 168 pixels of track. The default range shows 1 of 10,
    // so the knob gets 16.8 pixels, rounded to 17.
    EXPECT_EQ(bar->GetKnobRect().y, 17) << "168 / 10 rounded";
    bar->SetRange(10, 100);
    EXPECT_EQ(bar->GetKnobRect(), iVec2(16, 17));
    // The highest value is total minus visible, 100 - 10 = 90, and not the total itself.
    bar->SetValue(90);
    // GetKnobRect gives the start along the bar in x and the length in y, so their sum is the
    // knob's end.
    const iVec2 knob = bar->GetKnobRect();
    EXPECT_EQ(knob.x + knob.y, 200 - 16) << "ends at the start of the lower arrow box";
    const struct
    {
        // Values are held between 0 and 90, and fractions such as 42.5 are kept without rounding.
        double asked, got;
    } clamps[] = {{-5, 0}, {1000, 90}, {42.5, 42.5}};
    for (const auto& c : clamps)
    {
        bar->SetValue(c.asked);
        EXPECT_EQ(bar->GetValue(), c.got) << c.asked;
    }
    // Everything visible: the knob fills the track and nothing divides by zero.
    bar->SetRange(50, 50);
    // With 50 of 50 visible the highest value is 0, so the earlier 42.5 has to drop to it.
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(bar->GetKnobRect(), iVec2(16, 168));
    // The blocks are read after a Draw so that they show the new range. Block 3 is the knob.
    bar->Draw(0, 0, 0, 0);
    EXPECT_EQ(bar->GetBlocks()[3].size, iVec2(16, 168));
}

TEST_F(SliderInput, ScrollBarArrowsTrackClicksWheelAndDrag)
{
    const auto bar = CreateSlider(0, 0, 16, 200, ui->root, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
    bar->SetRange(10, 100);
    Watch(bar);
    // The lower arrow box covers y 184 to 199. The pointer has to arrive before the press, because
    // the press acts on the part found by the last move.
    Point(8, 195);
    EXPECT_EQ(bar->hoverPart, 1);
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 8, 195);
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 8, 195);
    EXPECT_EQ(bar->GetValue(), 1);
    Point(8, 150);
    // At value 1 the knob ends near y 35, so 150 lies on the track behind it and the value goes
    // from 1 to 4.
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 8, 150);
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 8, 150);
    EXPECT_EQ(bar->GetValue(), 4) << "a click after the knob pages by three steps";
    // Two wheel units of three steps each add 6 to the 4.
    Send(EVENT_MOUSEWHEEL, 2, 8, 150);
    EXPECT_EQ(bar->GetValue(), 10) << "three steps per wheel unit";
    Point(8, 20);
    // At value 10 the knob starts near y 33, so 20 is on the track before it. The value changes on
    // the press, while the button is still down.
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 8, 20);
    EXPECT_EQ(bar->GetValue(), 7) << "a click before the knob pages back";

    // Drag the knob down by one track length's worth of units.
    const iVec2 knob = bar->GetKnobRect();
    const int grab = knob.x + knob.y / 2;
    // Ends the press at y 20 that was left open above, so that the next one can start a drag.
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 8, 20);
    Point(8, grab);
    ASSERT_EQ(bar->hoverPart, 2);
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 8, grab);
    EXPECT_TRUE(bar->dragging);
    // The knob's free travel is 168 - 17 = 151 pixels. Starting from 7, that distance goes past
    // the end and the value stops at 90. Point sends two moves, but the list below holds a single
    // 90, so a move that changes nothing sends no action.
    Point(8, grab + 151);
    EXPECT_EQ(bar->GetValue(), 90);
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 8, grab + 151);
    EXPECT_FALSE(bar->dragging);
    EXPECT_EQ(Actions(), (std::vector<int>{1, 4, 10, 7, 90}));

    // A right press changes nothing and emits nothing.
    Send(EVENT_MOUSEDOWN, MOUSE_RIGHT, 8, 20);
    EXPECT_EQ(bar->GetValue(), 90);
    EXPECT_EQ(actions->events.size(), 5u);
}

TEST_F(SliderInput, AHeldArrowRepeatsAfterTheDelayThenAtThePeriodUntilReleased)
{
    const auto bar = CreateSlider(0, 0, 16, 200, ui->root, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
    bar->SetRange(10, 100);
    Watch(bar);
    Point(8, 195);
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 8, 195);
    // The press itself makes the first step to 1 and then starts the timer, whose first interval
    // is the longer delay.
    ASSERT_TRUE(bar->repeatTimer);
    EXPECT_EQ(bar->repeatTimer->GetInterval(), 500);
    // Ticks are sent by hand, so the test doesn't wait for real time. The first one steps to 2 and
    // shortens the interval from 500 to 100.
    EmitEvent(EVENT_TIMERTICK, bar->repeatTimer);
    ASSERT_TRUE(bar->repeatTimer);
    EXPECT_EQ(bar->repeatTimer->GetInterval(), 100);
    EmitEvent(EVENT_TIMERTICK, bar->repeatTimer);
    EXPECT_EQ(Actions(), (std::vector<int>{1, 2, 3}));

    // Off the arrow the ticks do nothing; a release or a focus loss ends the repeat.
    Point(8, 100);
    // The button is still held here, so it's the pointer's place that stops the step.
    EmitEvent(EVENT_TIMERTICK, bar->repeatTimer);
    EXPECT_EQ(bar->GetValue(), 3);
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 8, 100);
    EXPECT_FALSE(bar->repeatTimer);
    Point(8, 5);
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 8, 5);
    EXPECT_EQ(bar->GetValue(), 2);
    // The button is still down, so only the focus loss can have ended this repeat.
    bar->LoseFocus();
    EXPECT_FALSE(bar->repeatTimer);
}

TEST_F(SliderInput, TrackBarClicksKeysAndWheel)
{
    const auto track = CreateSlider(0, 0, 200, 30, ui->root);
    ASSERT_TRUE(track);
    // For a track bar the first two numbers are the lowest and highest value, not visible and
    // total as on a scroll bar. The third is the step.
    track->SetRange(0, 12, 2);
    Watch(track);
    track->Draw(0, 0, 0, 0);
    ASSERT_EQ(track->GetBlocks().size(), 3u);
    EXPECT_EQ(track->GetBlocks()[2].size, iVec2(9, 18));
    // Right of the knob: a third of the range (4), or the clicked value when nearer.
    Point(150, 5);
    // At x 150 of 200 the clicked value is about 9, farther than a third of the range, so the
    // value moves from 0 to 4 only.
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 150, 5);
    EXPECT_EQ(track->GetValue(), 4);
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 150, 5);
    Point(90, 5);
    // From 4 a third would lead to 8, but x 90 stands for about 5, so the value stops there. It
    // isn't snapped to the step of 2.
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 90, 5);
    EXPECT_EQ(track->GetValue(), 5) << "never past the clicked value";
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 90, 5);
    track->KeyDown(KEY_LEFT);
    EXPECT_EQ(track->GetValue(), 4) << "keys move by one whatever the step";
    track->KeyDown(KEY_DOWN);
    // KEY_DOWN has just raised 4 to 5, and one wheel unit adds the step of 2, which gives 7.
    track->MouseWheel(1, 0, 0);
    EXPECT_EQ(track->GetValue(), 7);
    track->SetValue(100);
    EXPECT_EQ(track->GetValue(), 12);
    // The 12 from SetValue is missing from the list, since setting a value in code sends no
    // action.
    EXPECT_EQ(Actions(), (std::vector<int>{4, 5, 4, 5, 7}));

    // A range without width neither divides by zero nor moves the knob.
    track->SetRange(5, 5);
    track->Draw(0, 0, 0, 0);
    EXPECT_EQ(track->GetBlocks()[2].position.x, 0);
    EXPECT_EQ(track->GetValueAtPosition(150), 5);
}

TEST_F(SliderInput, StepperHalvesAndWheelDirection)
{
    const struct
    {
        int style;
        int x, y;
        // Starting from 5, the left half of a horizontal stepper lowers the value and the right
        // half raises it. On a vertical one the upper half raises and the lower half lowers.
        double after;
    } cases[] = {
        {SLIDER_STEPPER, 5, 10, 4},
        {SLIDER_STEPPER, 35, 10, 6},
        {SLIDER_STEPPER | SLIDER_VERTICAL, 10, 35, 4},
        {SLIDER_STEPPER | SLIDER_VERTICAL, 10, 5, 6},
    };
    for (const auto& c : cases)
    {
        const bool vertical = (c.style & SLIDER_VERTICAL) != 0;
        const auto stepper = CreateSlider(0, 0, vertical ? 20 : 40, vertical ? 40 : 20, ui->root, c.style);
        stepper->SetRange(0, 10);
        stepper->SetValue(5);
        Point(c.x, c.y);
        Send(EVENT_MOUSEDOWN, MOUSE_LEFT, c.x, c.y);
        Send(EVENT_MOUSEUP, MOUSE_LEFT, c.x, c.y);
        EXPECT_EQ(stepper->GetValue(), c.after) << c.style << " at " << c.x << "," << c.y;
        stepper->MouseWheel(1, c.x, c.y);
        EXPECT_EQ(stepper->GetValue(), c.after - 1) << "the wheel runs the other way";
        // Takes the pointer off the stepper before it is detached, so that in the next case it
        // enters a new one at the same place.
        Point(300, 190);
        stepper->SetParent(nullptr);
    }
    const auto flat = CreateSlider(0, 0, 200, 16, ui->root, SLIDER_SCROLLBAR);
    flat->SetRange(10, 100);
    // The range leaves room up to 90, so a value still at 0 means the wheel was ignored and not
    // stopped at a limit.
    flat->MouseWheel(2, 50, 8);
    EXPECT_EQ(flat->GetValue(), 0) << "a horizontal scroll bar ignores the wheel";
}

TEST_F(SliderInput, ScriptsCreateEveryLook)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["parent"] = std::shared_ptr<Widget>(ui->root);
    {
        // The inner scope destroys the result before CreateLuaState is called again below, because
        // a sol result refers to the Lua state it came from.
        const auto made = lua->script(R"(
            local bar = CreateSlider(0, 0, 16, 100, parent, SLIDER_SCROLLBAR + SLIDER_VERTICAL)
            local track = CreateSlider(0, 0, 100, 20, parent)
            local r = bar:GetRange()
            return r.x == 1 and r.y == 10 and track.style == SLIDER_DEFAULT and SLIDER_STEPPER == 2
                and SLIDER_HORIZONTAL == 0 and SLIDER_TRACKBAR == 0 and SLIDER_VERTICAL == 4
        )");
        ASSERT_TRUE(made.valid());
        EXPECT_TRUE(made.get<bool>());
    }
    Core::CreateLuaState();
}
