// Event routing through a real interface on a real window, with the events the window would hand it.

#include "InterfaceFixture.h"

#include "gui/Button.h"
#include "gui/KeyCode.h"
#include "gui/TextField.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // The two probes share one panel at the window's origin, so a logged coordinate is the window
    // coordinate less the probe's corner. a covers x 10 to 59 and b covers x 100 to 149, both on y
    // 10 to 29, which leaves a gap of bare panel between them.
    class InterfaceRouting : public InterfaceFixture
    {
    protected:
        void SetUp() override
        {
            // A fatal assertion returns only from the function it stands in. Without this wrapper
            // a base set-up that failed to get a window would return here, and the next line would
            // use a null ui.
            ASSERT_NO_FATAL_FAILURE(InterfaceFixture::SetUp());
            form = CreatePanel(0, 0, 300, 180, ui->root);
            a = CreateProbe(10, 10, 50, 20, form);
            b = CreateProbe(100, 10, 50, 20, form);
        }

        std::shared_ptr<Panel> form;
        std::shared_ptr<ProbeWidget> a, b;
    };

    using Calls = std::vector<std::string>;
}

TEST_F(InterfaceRouting, MovingFromOneWidgetToAnotherLeavesEntersAndThenMoves)
{
    // Window point (15, 12) less a's corner (10, 10) gives the logged (5, 2).
    Send(EVENT_MOUSEMOVE, 0, 15, 12);
    EXPECT_EQ(a->Take(), (Calls{"enter 5 2 0"}));
    Send(EVENT_MOUSEMOVE, 0, 16, 12);
    EXPECT_EQ(a->Take(), (Calls{"move 6 2 0"}));
    // One move makes two calls, each in the receiver's own coordinates: a is left at 101 - 10 =
    // 91, outside its width of 50, and b is entered at 101 - 100 = 1.
    Send(EVENT_MOUSEMOVE, 0, 101, 11);
    EXPECT_EQ(a->Take(), (Calls{"leave 91 1 0"}));
    EXPECT_EQ(b->Take(), (Calls{"enter 1 1 0"})) << "no move for the event that entered";
    EXPECT_EQ(ui->GetHoverWidget(), b);
    EXPECT_EQ(ui->GetMousePosition(), iVec3(101, 11, 0));
    Send(EVENT_MOUSELEAVE, 0, 0, 0);
    EXPECT_FALSE(ui->GetHoverWidget());
    EXPECT_EQ(b->Take().size(), 1u);
}

TEST_F(InterfaceRouting, PressesFocusTheWidgetUnderThePointerUnlessItIsDisabled)
{
    const auto focus = WidgetEvents::On(EVENT_WIDGETGAINFOCUS);
    const auto lost = WidgetEvents::On(EVENT_WIDGETLOSEFOCUS);
    // The press reaches the widget before the focus does, so down is logged ahead of gain. The
    // point is (20 - 10, 15 - 10) = (10, 5).
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 20, 15);
    EXPECT_EQ(a->Take(), (Calls{"down 1 10 5", "gain 0 0 0"}));
    EXPECT_EQ(ui->GetFocus(), a);
    ASSERT_EQ(focus->events.size(), 1u);
    EXPECT_EQ(focus->events[0].source, a);

    // The release goes to the focused widget wherever the pointer is.
    Send(EVENT_MOUSEUP, MOUSE_LEFT, 120, 15);
    EXPECT_EQ(a->Take(), (Calls{"up 1 110 5"}));
    EXPECT_TRUE(b->Take().empty());

    // A press on a widget that is itself disabled is dropped and leaves the focus on a, unlike the
    // disabled panel below.
    b->Disable();
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 120, 15);
    EXPECT_TRUE(b->Take().empty());
    EXPECT_EQ(ui->GetFocus(), a);

    // An enabled widget inside a disabled panel only clears the focus.
    form->Disable();
    // b must be enabled again, or the press would repeat the case above, which keeps the focus.
    b->Enable();
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 120, 15);
    EXPECT_TRUE(b->Take().empty());
    EXPECT_FALSE(ui->GetFocus());
    EXPECT_EQ(a->Take(), (Calls{"lose 0 0 0"}));
    EXPECT_EQ(lost->events.size(), 1u);
}

TEST_F(InterfaceRouting, APressThatMovesTheFocusElsewhereKeepsThatChoice)
{
    // Hands the focus to its target while the interface is still delivering the press, and neither
    // logs nor calls the base.
    struct Redirect : ProbeWidget
    {
        std::shared_ptr<Widget> target;
        void MouseDown(int, int, int) override { target->Activate(); }
    };
    auto redirect = std::make_shared<Redirect>();
    ASSERT_TRUE(redirect->Initialize(WString(), 200, 100, 40, 40, std::shared_ptr<Widget>(form), 0));
    redirect->target = b;
    // The point lies in the widget at (200, 100). If the interface gave the focus to the pressed
    // widget regardless, it would overwrite the choice made inside MouseDown.
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 210, 110);
    EXPECT_EQ(ui->GetFocus(), b);
}

TEST_F(InterfaceRouting, TheFocusedWidgetFollowsThePointerOutsideItself)
{
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 20, 15);
    a->Take();
    // The focused a gets a move at 120 - 10 = 110, although the pointer is over b, which is
    // entered at 120 - 100 = 20.
    Send(EVENT_MOUSEMOVE, 0, 120, 15);
    EXPECT_EQ(a->Take(), (Calls{"move 110 5 0"}));
    EXPECT_EQ(b->Take(), (Calls{"enter 20 5 0"}));
}

TEST_F(InterfaceRouting, TabMovesOnlyAmongEditableSiblingTextFieldsAndWraps)
{
    // Siblings in child order: a, b (probes), first, readonly, button, disabled, hidden, third; and a field in a
    // panel of its own beside them.
    const auto first = CreateTextField(0, 100, 40, 20, form);
    const auto readonly = CreateTextField(50, 100, 40, 20, form, TEXTFIELD_READONLY);
    const auto button = CreateButton("Push", 100, 100, 40, 20, form);
    const auto disabled = CreateTextField(150, 100, 40, 20, form);
    const auto hidden = CreateTextField(200, 100, 40, 20, form);
    const auto third = CreateTextField(250, 100, 40, 20, form);
    const auto inner = CreatePanel(0, 130, 100, 40, form);
    const auto nested = CreateTextField(0, 0, 40, 20, inner);
    disabled->Disable();
    hidden->SetHidden(true);
    // Each step sets its own starting focus, so no row depends on the result of the one before.
    const struct
    {
        std::shared_ptr<Widget> from, to;
        bool shift;
    } steps[] = {
        {first, third, false},    // past the read-only field, the button, the disabled and the hidden field
        {third, first, false},    // wrapping to the first before it
        {button, third, false},   // from a focused button to the next text field after it
        {a, first, false},        // from another kind of widget
        {readonly, third, false}, // from a read-only field that got the focus by a click
        {first, third, true},     // Shift+Tab moves forward too
        {nested, nested, false},  // no sibling qualifies: the focus stays
    };
    for (const auto& step : steps)
    {
        ui->SetFocus(step.from);
        // The interface learns of Shift from key events, so the key has to be released after the
        // step or it would still be held in the next one.
        if (step.shift)
            Send(EVENT_KEYDOWN, KEY_SHIFT);
        Send(EVENT_KEYDOWN, KEY_TAB);
        if (step.shift)
            Send(EVENT_KEYUP, KEY_SHIFT);
        EXPECT_EQ(ui->GetFocus(), step.to);
    }
    // A button, a probe or a read-only field is never reached, however often Tab is pressed.
    ui->SetFocus(first);
    // Six presses go round the two reachable fields three times, enough for a stray stop on any
    // sibling to show.
    for (int i = 0; i < 6; ++i)
    {
        Send(EVENT_KEYDOWN, KEY_TAB);
        const auto focus = ui->GetFocus();
        EXPECT_TRUE(focus == first || focus == third) << i;
    }
    // Nothing focused: Tab does nothing.
    ui->SetFocus(nullptr);
    Send(EVENT_KEYDOWN, KEY_TAB);
    EXPECT_FALSE(ui->GetFocus());
    // The Tab key itself reaches no widget.
    ui->SetFocus(b);
    b->Take();
    // This Tab moves the focus from b to the next text field, so b may log the loss. The check
    // below therefore looks for keydown entries instead of an empty log.
    Send(EVENT_KEYDOWN, KEY_TAB);
    const auto calls = b->Take();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(),
                             [](const std::string& call) { return call.rfind("keydown", 0) == 0; }));
}

TEST_F(InterfaceRouting, EnterAndEscapeReachTheDefaultButtonsUnlessTheFocusTakesThem)
{
    auto ok = CreateProbe(200, 150, 40, 20, form);
    auto cancel = CreateProbe(250, 150, 40, 20, form);
    // The probes emit their action only while these flags are set, so each recorder counts the
    // activations of one button.
    ok->okbutton = true;
    cancel->cancelbutton = true;
    const auto okaction = WidgetEvents::On(EVENT_WIDGETACTION, ok);
    const auto cancelaction = WidgetEvents::On(EVENT_WIDGETACTION, cancel);

    Send(EVENT_KEYDOWN, KEY_ENTER);
    Send(EVENT_KEYDOWN, KEY_ESCAPE);
    EXPECT_EQ(okaction->events.size(), 1u);
    EXPECT_EQ(cancelaction->events.size(), 1u);

    // With HandleEnter answering true the interface must not look for a default button, so the
    // count from the first Enter stays at 1.
    a->handlesenter = true;
    ui->SetFocus(a);
    a->Take();
    Send(EVENT_KEYDOWN, KEY_ENTER);
    EXPECT_EQ(okaction->events.size(), 1u) << "a focused widget that handles Enter keeps it";
    EXPECT_TRUE(a->Take().empty()) << "and gets no KeyDown for it";

    // a keeps the focus but no longer claims Enter. The only OK button is hidden, so the search
    // for one fails and the key falls through to a's KeyDown.
    ok->Hide();
    a->handlesenter = false;
    Send(EVENT_KEYDOWN, KEY_ENTER);
    EXPECT_EQ(okaction->events.size(), 1u) << "a hidden default button does not answer";
    EXPECT_EQ(a->Take(), (Calls{"keydown 13 0 0"})) << "Enter then goes the common way";
}

TEST_F(InterfaceRouting, ShortcutsFireOnlyForTheExactModifiers)
{
    const EventId custom = EventId(1000);
    auto target = std::make_shared<Object>();
    // The modifier argument 5 is met by Control and Shift together, as the cases below show.
    ui->SetHotKey(int('S'), 5, Event(custom, target, 42));
    const auto fired = WidgetEvents::On(custom);
    // One case has no modifier, one too few, one the exact set and one too many, so a test for "at
    // least these modifiers" would fail on the last.
    const struct
    {
        std::vector<int> held;
        size_t expected;
    } cases[] = {
        {{}, 0}, {{KEY_CONTROL}, 0}, {{KEY_CONTROL, KEY_SHIFT}, 1}, {{KEY_CONTROL, KEY_SHIFT, KEY_ALT}, 0},
    };
    for (const auto& c : cases)
    {
        fired->events.clear();
        for (const int key : c.held)
            Send(EVENT_KEYDOWN, key);
        Send(EVENT_KEYDOWN, int('S'));
        EXPECT_EQ(fired->events.size(), c.expected) << c.held.size() << " modifiers";
        for (const int key : c.held)
            Send(EVENT_KEYUP, key);
        Send(EVENT_KEYUP, int('S'));
    }
    // A focused widget that uses the key keeps it from the shortcut.
    ui->SetFocus(a);
    // KeyDown now returns true. Control and Shift are held below, so the shortcut would match, and
    // only a's answer stops it.
    a->consumeskeys = true;
    fired->events.clear();
    Send(EVENT_KEYDOWN, KEY_CONTROL);
    Send(EVENT_KEYDOWN, KEY_SHIFT);
    Send(EVENT_KEYDOWN, int('S'));
    EXPECT_TRUE(fired->events.empty());
    // Leaving the window forgets the held keys and the focus.
    Send(EVENT_WINDOWDESELECT);
    EXPECT_FALSE(ui->GetFocus());
    // Control was pressed above and not released, so the zero comes from the deselect alone.
    EXPECT_EQ(ui->keystate[KEY_CONTROL], 0);
}

TEST_F(InterfaceRouting, ClipboardCharactersBecomeOperationsAndTheFilterDropsCharacters)
{
    ui->SetFocus(a);
    a->Take();
    // Codes 3, 22, 24 and 26 are the control characters of Ctrl+C, V, X and Z, after the letters'
    // places in the alphabet. The plain x arrives as a character with its code 120.
    for (const int character : {3, 22, 24, 26, int('x')})
        Send(EVENT_KEYCHAR, character);
    EXPECT_EQ(a->Take(), (Calls{"copy 0 0 0", "paste 0 0 0", "cut 0 0 0", "undo 0 0 0", "char 120 0 0"}));
    // A character passes only if the filter returns true: x is dropped, while 7 arrives as code
    // 55.
    a->charfilter = [](int character, std::shared_ptr<Object>) { return character >= '0' && character <= '9'; };
    Send(EVENT_KEYCHAR, 'x');
    Send(EVENT_KEYCHAR, '7');
    EXPECT_EQ(a->Take(), (Calls{"char 55 0 0"}));
}

TEST_F(InterfaceRouting, WheelAndClicksGoToTheWidgetUnderThePointer)
{
    // The focus is on b so that a's log proves these events follow the pointer and not the focus.
    ui->SetFocus(b);
    Send(EVENT_MOUSEWHEEL, -2, 20, 15);
    Send(EVENT_DOUBLECLICK, MOUSE_LEFT, 21, 16);
    EXPECT_EQ(a->Take(), (Calls{"wheel -2 10 5", "double 1 11 6"}));
    EXPECT_EQ(ui->GetFocus(), b) << "clicks do not move the focus";

    const auto fine = WidgetEvents::On(EVENT_MOUSEWHEELDELTA, a);
    // The probe has no override for the fine wheel, so it is observed as an event from a, placed
    // at (13 - 10, 14 - 10).
    Send(EVENT_MOUSEWHEELDELTA, 25, 13, 14);
    ASSERT_EQ(fine->events.size(), 1u);
    EXPECT_EQ(fine->events[0].data, 25);
    EXPECT_EQ(fine->events[0].position, iVec2(3, 4));
}

TEST_F(InterfaceRouting, EventsFromOtherSourcesOrWhileDisabledAreDropped)
{
    // Send passes the window as the source, so a null and a foreign source need direct calls.
    ui->ProcessEvent(EVENT_MOUSEDOWN, nullptr, MOUSE_LEFT, 20, 15, 0, 0);
    ui->ProcessEvent(EVENT_MOUSEDOWN, std::make_shared<Object>(), MOUSE_LEFT, 20, 15, 0, 0);
    ui->Disable();
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 20, 15);
    EXPECT_TRUE(a->Take().empty());
    ui->Enable();
    Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 20, 15);
    // The down and the gain show that this very point does hit a, so the empty log above was not a
    // miss.
    EXPECT_EQ(a->Take().size(), 2u);
}

TEST_F(InterfaceRouting, HidingTheFocusedWidgetTakesTheFocusAway)
{
    ui->SetFocus(a);
    a->Take();
    a->Hide();
    EXPECT_FALSE(ui->GetFocus());
    // The leave sent by hiding carries the largest 32-bit int for both coordinates instead of a
    // pointer position, and comes before the loss of the focus.
    EXPECT_EQ(a->Take(), (Calls{"leave 2147483647 2147483647 0", "lose 0 0 0"}));
}

TEST_F(InterfaceRouting, AWidgetMovedFromUnderThePointerIsLeftAndTheNewOneEntered)
{
    Send(EVENT_MOUSEMOVE, 0, 15, 12);
    a->Take();
    // No mouse event is sent after this. The leave is measured from the new corner, 15 - 10 = 5
    // and 12 - 60 = -48, and the bare panel left under the pointer becomes the hover widget.
    a->SetShape(10, 60, 50, 20);
    EXPECT_EQ(a->Take(), (Calls{"leave 5 -48 0"}));
    EXPECT_EQ(ui->GetHoverWidget(), form);
}
