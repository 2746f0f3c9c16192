// Spinners on a real interface: their parts, the text a value shows, stepping with the stepper's halves, committing
// typed text, the characters the field takes, focus events and the script binding.

#include "InterfaceFixture.h"

#include "gui/KeyCode.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/TextField.h"
#include "math/ScalarMath.h"
#include "LuaScript.h"

#include <cmath>
#include <optional>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using SpinnerWidget = InterfaceFixture;

    // Stands for no limit in a range, an automatic step, or an empty spinner when used as the
    // value. NaN is unequal even to itself, so the tests check for it with std::isnan.
    constexpr double None = NAN;

    // A click on the upper (+1) or lower (-1) half of the stepper.
    void ClickStepper(Spinner& spinner, int direction)
    {
        const int y = direction > 0 ? 2 : spinner.stepper->size.y - 2;
        // The move has to come before the press, because the stepper picks its half from the last
        // pointer position. For a 20 pixel high spinner the clicks land at y 2 and y 18.
        spinner.stepper->MouseMove(5, y);
        spinner.stepper->MouseDown(MOUSE_LEFT, 5, y);
        spinner.stepper->MouseUp(MOUSE_LEFT, 5, y);
    }

    // Focuses the field, clears it, types `text` key by key ("\b" erases) and presses Enter.
    void Confirm(Interface& ui, Spinner& spinner, const std::string& text)
    {
        ui.SetFocus(spinner.textField);
        // Character 8 is the backspace. This one key has to erase a whole text such as "5.0", so
        // it counts on the focus call above having selected it.
        spinner.textField->KeyChar(8);
        for (const char c : text)
            spinner.textField->KeyChar(c);
        spinner.textField->HandleEnter();
    }

    // Takes every queued event and counts the actions of `source` among them.
    int QueuedActionsOf(const std::shared_ptr<Object>& source)
    {
        int count = 0;
        // WaitEvent is called only once PeekEvent has reported an event, so the loop ends when the
        // queue is empty. The events it takes are gone for any later check.
        while (PeekEvent())
        {
            const Event event = WaitEvent();
            count += event.id == EVENT_WIDGETACTION && event.source == source;
        }
        return count;
    }

    // An event's data is an integer, so decimal spinners put the bits of a float into it. Read
    // directly as a number, 0.6 would come out as a large integer.
    float DataAsFloat(const Event& event)
    {
        return IntBitsToFloat(event.data);
    }
}

TEST_F(SpinnerWidget, CreationPlacesTheFieldAndTheStepper)
{
    const auto spinner = CreateSpinner(5, 5, 100, 20, ui->root, SPINNER_DECIMAL);
    ASSERT_TRUE(spinner && spinner->stepper && spinner->textField);
    // The stepper takes the last 12 of the 100 pixels, starting at 88. The field is 89 wide, so
    // the two overlap by one pixel.
    EXPECT_EQ(Rect(*spinner->stepper), iVec4(88, 0, 12, 20));
    EXPECT_EQ(spinner->stepper->style, SLIDER_STEPPER | SLIDER_VERTICAL);
    EXPECT_EQ(Rect(*spinner->textField), iVec4(0, 0, 89, 20));
    EXPECT_EQ(spinner->textField->style, TEXTFIELD_DEFAULT);
    EXPECT_EQ(spinner->GetText(), "0.0");
    EXPECT_EQ(spinner->GetValue(), 0.0);
    // A new spinner has no limits, which is stored as NaN at both ends and not as a very large
    // range.
    EXPECT_TRUE(std::isnan(spinner->GetRange().x) && std::isnan(spinner->GetRange().y));
    EXPECT_FALSE(spinner->clampToRange);

    const auto plain = CreateSpinner(5, 30, 100, 20, ui->root, SPINNER_NOSTEPPER);
    EXPECT_FALSE(plain->stepper);
    // Without a stepper the field gets the full width, and the stepper pointer stays null, so
    // callers have to check it.
    EXPECT_EQ(Rect(*plain->textField), iVec4(0, 0, 100, 20));
    EXPECT_EQ(plain->GetText(), "0");
}

TEST_F(SpinnerWidget, ValuesShowAsIntegersOrDecimals)
{
    const struct
    {
        // Decimals show six significant digits and at least one place after the point: 1234.5678
        // becomes 1234.57 and 3 becomes 3.0. A tiny value shows as 0.0 instead of in exponent
        // form. Integers round halves away from zero, so 2.5 shows as 3 and -2.5 as -3.
        int style;
        double value;
        const char* text;
    } cases[] = {
        {SPINNER_DECIMAL, 0.0000001, "0.0"}, {SPINNER_DECIMAL, 3.0, "3.0"},   {SPINNER_DECIMAL, 0.5, "0.5"},
        {SPINNER_DECIMAL, -2.25, "-2.25"},   {SPINNER_DECIMAL, 1.0 / 3.0, "0.333333"},
        {SPINNER_DECIMAL, 1234.5678, "1234.57"},
        {SPINNER_INTEGER, 7.0, "7"},         {SPINNER_INTEGER, 2.5, "3"},     {SPINNER_INTEGER, -2.5, "-3"},
        {SPINNER_INTEGER, 2.4, "2"},
    };
    for (const auto& c : cases)
    {
        const auto spinner = CreateSpinner(0, 0, 100, 20, ui->root, c.style);
        spinner->SetValue(c.value);
        EXPECT_EQ(spinner->GetText().ToUtf8String(), std::string(c.text)) << c.value;
        // Rounding touches only the text. An integer spinner set to 2.5 shows 3 but still returns
        // 2.5.
        EXPECT_EQ(spinner->GetValue(), c.value);
        spinner->SetParent(nullptr);
    }
}

TEST_F(SpinnerWidget, StepsSnapToTheGridAndStayInTheRange)
{
    const struct
    {
        int style;
        dVec2 range;
        // NaN asks for an automatic step: 0.1 for the range 0 to 1, and 1 for 0 to 10 or no
        // limits. The start is rounded to the grid before the step is added. So 0.5 on a grid of 1
        // goes to 1 and then 2, and 1.1 on a grid of 0.25 goes to 1 and then 1.25.
        double step;
        const char* typed; // typed but not confirmed; null: the value below
        double start;
        int direction;
        double value;
        // False where the start is already at the limit in the direction of the click. The value
        // then stays put and no action is sent.
        bool emits;
    } cases[] = {
        {SPINNER_DECIMAL, {0, 1}, None, nullptr, 0.5, 1, 0.6, true},
        {SPINNER_DECIMAL, {0, 10}, None, nullptr, 0.5, 1, 2.0, true},
        {SPINNER_DECIMAL, {-10, 10}, 0.25, "1.1", 0.0, 1, 1.25, true},
        {SPINNER_DECIMAL, {None, None}, 0.5, nullptr, 100.0, 1, 100.5, true},
        {SPINNER_DECIMAL, {None, None}, 0.5, nullptr, -100.0, -1, -100.5, true},
        {SPINNER_DECIMAL, {0, 1}, None, nullptr, 1.0, 1, 1.0, false},
        // A step that is not a positive number counts as automatic instead of dividing by it.
        {SPINNER_DECIMAL, {None, None}, 0.0, nullptr, 1.0, 1, 2.0, true},
        {SPINNER_DECIMAL, {0, 1}, -0.5, nullptr, 0.5, -1, 0.4, true},
        {SPINNER_INTEGER, {0, 10}, 1, nullptr, 10.0, 1, 10.0, false},
        {SPINNER_INTEGER, {0, 10}, 1, nullptr, 3.0, -1, 2.0, true},
        {SPINNER_INTEGER, {0, 10}, 1, "7", 3.0, 1, 8.0, true},
        {SPINNER_INTEGER, {0, 10}, 1, nullptr, 0.0, -1, 0.0, false},
    };
    for (const auto& c : cases)
    {
        const auto spinner = CreateSpinner(0, 0, 100, 20, ui->root, c.style);
        spinner->SetRange(c.range.x, c.range.y, c.step);
        spinner->SetValue(c.start);
        // Changes the text alone, so the value is still the start. The step has to read the field
        // first: 7 over a value of 3 leads to 8, not 4.
        if (c.typed)
            spinner->textField->SetText(WString(c.typed));
        // Attached after the setup, so that only events from the click are counted.
        const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, spinner);
        ClickStepper(*spinner, c.direction);
        const std::string what = std::to_string(c.start) + " by " + std::to_string(c.direction);
        // Steps such as 0.1 have no exact binary form, so the result is compared with a small
        // tolerance.
        EXPECT_NEAR(spinner->GetValue(), c.value, 1e-6) << what;
        // The stepper only tells the direction. It has to be back at 0 after the click, whatever
        // value the spinner holds.
        EXPECT_EQ(spinner->stepper->GetValue(), 0.0) << what;
        ASSERT_EQ(actions->events.size(), c.emits ? 1u : 0u) << what;
        if (c.emits && (c.style & SPINNER_DECIMAL))
        {
            EXPECT_FLOAT_EQ(DataAsFloat(actions->events[0]), float(c.value)) << what;
        }
        else if (c.emits)
        {
            EXPECT_EQ(actions->events[0].data, int(c.value)) << what;
        }
        spinner->SetParent(nullptr);
    }
}

TEST_F(SpinnerWidget, ConfirmedTextBecomesTheValue)
{
    const struct
    {
        int style;
        dVec2 range;
        // The keys pass the field's character filter before Enter. 12abc therefore arrives as 12,
        // and x leaves the field as empty as no typing at all, which counts as 0. The minus of -7
        // gets through because the range starts below zero, and the result is then raised to -1.
        const char* typed;
        double value;
        const char* shown;
    } cases[] = {
        {SPINNER_INTEGER, {0, 10}, "15", 10.0, "10"},
        {SPINNER_INTEGER, {None, None}, "42", 42.0, "42"},
        {SPINNER_INTEGER, {None, None}, "12abc", 12.0, "12"},
        {SPINNER_DECIMAL, {None, None}, "2.50000", 2.5, "2.5"},
        {SPINNER_DECIMAL, {-1, 1}, "-7", -1.0, "-1.0"},
        {SPINNER_DECIMAL, {None, None}, "", 0.0, "0.0"},
        {SPINNER_DECIMAL, {None, None}, "x", 0.0, "0.0"},
    };
    for (const auto& c : cases)
    {
        const auto spinner = CreateSpinner(0, 0, 100, 20, ui->root, c.style);
        spinner->SetRange(c.range.x, c.range.y, 1.0);
        // The start differs from each expected result, so every case is a real change and must
        // send one action. In the range -1 to 1 the 5 is cut to 1.
        spinner->SetValue(5.0);
        const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, spinner);
        Confirm(*ui, *spinner, c.typed);
        EXPECT_EQ(spinner->GetValue(), c.value) << c.typed;
        EXPECT_EQ(spinner->GetText().ToUtf8String(), std::string(c.shown)) << c.typed;
        ASSERT_EQ(actions->events.size(), 1u) << c.typed;
        if (c.style & SPINNER_DECIMAL)
        {
            EXPECT_FLOAT_EQ(DataAsFloat(actions->events[0]), float(c.value)) << c.typed;
        }
        else
        {
            EXPECT_EQ(actions->events[0].data, int(c.value)) << c.typed;
        }
        spinner->SetParent(nullptr);
    }
}

TEST_F(SpinnerWidget, AnEmptySpinnerStaysEmptyUntilSomethingIsTyped)
{
    const auto spinner = CreateSpinner(0, 0, 100, 20, ui->root, SPINNER_DECIMAL);
    spinner->SetValue(None);
    EXPECT_TRUE(std::isnan(spinner->GetValue()));
    EXPECT_EQ(spinner->GetText(), "");
    // Repeated because NaN never equals NaN, so a plain test for an unchanged value would not
    // catch the second call. The text has to stay empty all the same.
    spinner->SetValue(None);
    EXPECT_EQ(spinner->GetText(), "");

    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, spinner);
    // Empties the queue first, so that the count below covers only what Confirm causes.
    FlushEvents();
    // Types a 1 and erases it, so Enter meets an empty field. With no number held before, that
    // keeps the spinner empty, whereas a spinner holding a number would go to 0.
    Confirm(*ui, *spinner, "1\b");
    EXPECT_TRUE(actions->events.empty());
    EXPECT_TRUE(std::isnan(spinner->GetValue()));
    EXPECT_EQ(QueuedActionsOf(spinner->textField), 0) << "the field's own action is stopped";

    // A real number ends the empty state, and this first value is announced like any other change.
    Confirm(*ui, *spinner, "1.5");
    EXPECT_EQ(spinner->GetValue(), 1.5);
    EXPECT_EQ(actions->events.size(), 1u);
}

TEST_F(SpinnerWidget, TheFieldTakesOnlyCharactersOfANumber)
{
    const struct
    {
        int style;
        bool negativeRange;
        // Digits always pass, the point passes only in decimal spinners, and the minus needs a
        // range that reaches below zero. Other characters are dropped one by one and typing goes
        // on, so -1.5e3 without a negative range leaves 1.53.
        const char* typed;
        const char* text;
    } cases[] = {
        {SPINNER_INTEGER, false, "12-3.4x", "1234"},
        {SPINNER_INTEGER, true, "-12.5", "-125"},
        {SPINNER_DECIMAL, false, "-1.5e3", "1.53"},
        {SPINNER_DECIMAL, true, "-0.25", "-0.25"},
    };
    for (const auto& c : cases)
    {
        const auto spinner = CreateSpinner(0, 0, 100, 20, ui->root, c.style);
        // In the other cases the range stays without limits, and the minus is refused there too.
        // It takes a stated negative minimum to allow it.
        if (c.negativeRange)
            spinner->SetRange(-5, 5, 1);
        // Clears the initial 0 or 0.0 directly, since this test types without focus and would
        // otherwise add to that text.
        spinner->textField->SetText(WString());
        for (const char* p = c.typed; *p; ++p)
            spinner->textField->KeyChar(*p);
        EXPECT_EQ(spinner->GetText().ToUtf8String(), std::string(c.text)) << c.typed;
        spinner->SetParent(nullptr);
    }
}

TEST_F(SpinnerWidget, FocusChangesOfTheFieldComeFromTheSpinner)
{
    const auto spinner = CreateSpinner(0, 0, 100, 20, ui->root, SPINNER_INTEGER);
    spinner->SetValue(4);
    const auto gained = WidgetEvents::On(EVENT_WIDGETGAINFOCUS, spinner);
    const auto lost = WidgetEvents::On(EVENT_WIDGETLOSEFOCUS, spinner);
    // The events are sent by hand as if from the field, so the test needs no real focus change.
    // The spinner has to send its own in answer to each.
    EmitEvent(EVENT_WIDGETGAINFOCUS, spinner->textField);
    EmitEvent(EVENT_WIDGETLOSEFOCUS, spinner->textField);
    ASSERT_EQ(gained->events.size(), 1u);
    ASSERT_EQ(lost->events.size(), 1u);
    // Focus events carry the value as float bits even for an integer spinner, unlike its actions,
    // whose data is a plain integer.
    EXPECT_EQ(DataAsFloat(gained->events[0]), 4.0f);

    spinner->SetValue(None);
    EmitEvent(EVENT_WIDGETGAINFOCUS, spinner->textField);
    // The count is still the one from before, so the gain sent while the value was NaN added
    // nothing.
    EXPECT_EQ(gained->events.size(), 1u) << "an empty spinner says nothing";
}

TEST_F(SpinnerWidget, ScriptsMakeAndSetSpinners)
{
    // The range is set first, so 12 is cut to 10 and the text reads 10.0. A spinner without a
    // stepper gives scripts nil, which they can test for directly.
    const std::string error = RunWidgetScript(ui->root, R"(
        local s = CreateSpinner(0, 0, 100, 20, parent, SPINNER_DECIMAL)
        s:SetRange(0, 10, 0.5)
        s:SetValue(12)
        assert(s:GetValue() == 10)
        assert(s:GetText() == "10.0", s:GetText())
        assert(CreateSpinner(0, 0, 100, 20, parent, SPINNER_NOSTEPPER).stepper == nil)
    )");
    EXPECT_EQ(error, "");
}
