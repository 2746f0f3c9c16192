// Buttons of every style driven by window input through a real interface, checked by state, events and blocks.

#include "InterfaceFixture.h"

#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/KeyCode.h"
#include "gui/TextField.h"
#include "platform/WindowMessage.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // Fixture for tests that go through the window. The panel sits at the window's origin, so a
    // button's position in the panel is also its position in window coordinates, and a point such
    // as 20, 20 falls inside a button placed at 10, 10.
    class ButtonInput : public InterfaceFixture
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in the base set-up only returns from that function. This wrapper
            // returns from here as well, so ui is not used when the interface was not built.
            ASSERT_NO_FATAL_FAILURE(InterfaceFixture::SetUp());
            form = CreatePanel(0, 0, 300, 180, ui->root);
        }

        // A press or release as the window hands it on, with the window's button state kept as its message
        // handling keeps it.
        void Mouse(EventId id, int button, int x, int y)
        {
            Platform::WindowMessage message;
            // Any id other than EVENT_MOUSEDOWN is treated as a release, so only the two button
            // events belong here; moves go through Send.
            message.kind = id == EVENT_MOUSEDOWN ? Platform::WindowMessageKind::ButtonDown
                                                 : Platform::WindowMessageKind::ButtonUp;
            message.button = button;
            message.x = x;
            message.y = y;
            window->HandleMessage(message);
        }

        // A left click at a point of the window: move there, press and release.
        void Click(int x, int y)
        {
            // The move comes first because it gives the button its hover, and a press counts only
            // on a hovered button. The pointer stays at the point afterwards, so a following press
            // there needs no further move.
            Send(EVENT_MOUSEMOVE, 0, x, y);
            Mouse(EVENT_MOUSEDOWN, MOUSE_LEFT, x, y);
            Mouse(EVENT_MOUSEUP, MOUSE_LEFT, x, y);
        }

        // Reduces a recording to its data values in order, so that one comparison checks the
        // number of events, their order and what they carry.
        static std::vector<int> Data(const WidgetEvents& recorded)
        {
            std::vector<int> data;
            for (const auto& e : recorded.events)
                data.push_back(e.data);
            return data;
        }

        std::shared_ptr<Panel> form;
    };
}

TEST_F(ButtonInput, TheInterfaceEnterIsHeardOnceHoweverThePointerMovesInside)
{
    const auto button = CreateButton("OK", 10, 10, 80, 30, form);
    ASSERT_TRUE(button);
    const auto enters = WidgetEvents::On(EVENT_MOUSEENTER, button);
    const auto leaves = WidgetEvents::On(EVENT_MOUSELEAVE, button);
    const auto moves = WidgetEvents::On(EVENT_MOUSEMOVE, button);
    // Thirteen moves from x 15 to 75 all stay within the button, which spans 10 to 89. They must
    // add up to one enter event, and none of them is passed on as a move event.
    for (int x = 15; x < 80; x += 5)
        Send(EVENT_MOUSEMOVE, 0, x, 20);
    EXPECT_EQ(enters->events.size(), 1u);
    EXPECT_TRUE(moves->events.empty());
    EXPECT_TRUE(button->IsHovered());
    Send(EVENT_MOUSEMOVE, 0, 200, 100);
    EXPECT_EQ(leaves->events.size(), 1u);
    EXPECT_FALSE(button->IsHovered());
    Send(EVENT_MOUSEMOVE, 0, 20, 20);
    // The second move stays inside, so the total of two enters shows that coming back counts once
    // and not once per move.
    Send(EVENT_MOUSEMOVE, 0, 21, 21);
    EXPECT_EQ(enters->events.size(), 2u) << "a second entry is heard again";
}

TEST_F(ButtonInput, APushButtonActsOnlyWhenReleasedOverItself)
{
    const auto button = CreateButton("Go", 10, 10, 80, 30, form);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, button);
    Click(20, 20);
    EXPECT_EQ(Data(*actions), (std::vector<int>{0}));
    EXPECT_FALSE(button->IsPressed());

    // The pointer still rests on the button from the click before, so this press takes hold
    // without a move. The release then happens outside: it must clear the pressed state and yet
    // add no action.
    Mouse(EVENT_MOUSEDOWN, MOUSE_LEFT, 20, 20);
    EXPECT_TRUE(button->IsPressed());
    Send(EVENT_MOUSEMOVE, 0, 200, 150);
    Mouse(EVENT_MOUSEUP, MOUSE_LEFT, 200, 150);
    EXPECT_EQ(actions->events.size(), 1u) << "released outside";
    EXPECT_FALSE(button->IsPressed());
}

TEST_F(ButtonInput, EachStyleAnswersAClickWithItsOwnStateAndEvents)
{
    struct Case
    {
        int style;
        WidgetState before;
        WidgetState after;
        std::vector<int> data;
    };
    // A toggle sends its new state first and then the same 0 that a push button sends, so
    // selecting gives 1, 0 and unselecting gives 0, 0. A checkbox sends only its new state, and
    // goes from indeterminate to selected. A radio button that is already selected sends nothing,
    // since a click cannot unselect it.
    const Case cases[] = {
        {BUTTON_DEFAULT, WIDGETSTATE_UNSELECTED, WIDGETSTATE_UNSELECTED, {0}},
        {BUTTON_TOGGLE, WIDGETSTATE_UNSELECTED, WIDGETSTATE_SELECTED, {1, 0}},
        {BUTTON_TOGGLE, WIDGETSTATE_SELECTED, WIDGETSTATE_UNSELECTED, {0, 0}},
        {BUTTON_CHECKBOX, WIDGETSTATE_UNSELECTED, WIDGETSTATE_SELECTED, {1}},
        {BUTTON_CHECKBOX, WIDGETSTATE_INDETERMINATE, WIDGETSTATE_SELECTED, {1}},
        {BUTTON_CHECKBOX, WIDGETSTATE_SELECTED, WIDGETSTATE_UNSELECTED, {0}},
        {BUTTON_RADIO, WIDGETSTATE_UNSELECTED, WIDGETSTATE_SELECTED, {1}},
        {BUTTON_RADIO, WIDGETSTATE_SELECTED, WIDGETSTATE_SELECTED, {}},
    };
    for (const auto& c : cases)
    {
        const auto button = CreateButton("x", 10, 10, 80, 30, form, c.style);
        button->SetState(c.before);
        // The listener is attached after the starting state is set, so only events caused by the
        // click are recorded.
        const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, button);
        Click(20, 20);
        EXPECT_EQ(button->GetState(), c.after) << "style " << c.style << " from " << c.before;
        EXPECT_EQ(Data(*actions), c.data) << "style " << c.style << " from " << c.before;
        // All eight buttons use the same place. Moving the pointer off and detaching the old
        // button lets the next one start without a hover and be the one that is hit.
        Send(EVENT_MOUSEMOVE, 0, 250, 170);
        button->SetParent(nullptr);
    }
}

TEST_F(ButtonInput, ARadioClickUnselectsItsGroupWithEventsButSetStateIsSilent)
{
    const auto a = CreateButton("a", 10, 10, 80, 20, form, BUTTON_RADIO);
    const auto b = CreateButton("b", 10, 40, 80, 20, form, BUTTON_RADIO);
    const auto box = CreateButton("c", 10, 70, 80, 20, form, BUTTON_CHECKBOX);
    box->SetState(WIDGETSTATE_SELECTED);
    a->SetState(WIDGETSTATE_SELECTED);
    // No source is given, so events from both radio buttons land in one recording and their order
    // can be compared. It is attached after the states above are set.
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION);
    Click(20, 50);
    EXPECT_EQ(a->GetState(), WIDGETSTATE_UNSELECTED);
    EXPECT_EQ(b->GetState(), WIDGETSTATE_SELECTED);
    EXPECT_EQ(box->GetState(), WIDGETSTATE_SELECTED) << "only radio siblings form the group";
    // The click at y 50 hits b, which spans 40 to 59. The button that loses the selection reports
    // 0 before the clicked one reports 1, so a handler for the second event already finds the
    // group settled.
    ASSERT_EQ(actions->events.size(), 2u);
    EXPECT_EQ(actions->events[0].source, a);
    EXPECT_EQ(actions->events[0].data, 0);
    EXPECT_EQ(actions->events[1].source, b);
    EXPECT_EQ(actions->events[1].data, 1);

    // Selecting from code still keeps one radio button selected in the group, but the count stays
    // at 2 because neither change is announced.
    a->SetState(WIDGETSTATE_SELECTED);
    EXPECT_EQ(b->GetState(), WIDGETSTATE_UNSELECTED);
    EXPECT_EQ(actions->events.size(), 2u);
}

TEST_F(ButtonInput, PressesThatMustNotCount)
{
    const auto button = CreateButton("Go", 10, 10, 80, 30, form);
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, button);
    const auto menus = WidgetEvents::On(EVENT_WIDGETMENU, button);

    // Right click: a context-menu event at the pointer, no press.
    Send(EVENT_MOUSEMOVE, 0, 25, 22);
    Mouse(EVENT_MOUSEDOWN, MOUSE_RIGHT, 25, 22);
    EXPECT_FALSE(button->IsPressed());
    ASSERT_EQ(menus->events.size(), 1u);
    // The position is relative to the button: 25 - 10 = 15 and 22 - 10 = 12.
    EXPECT_EQ(menus->events[0].position, iVec2(15, 12));
    Mouse(EVENT_MOUSEUP, MOUSE_RIGHT, 25, 22);
    EXPECT_TRUE(actions->events.empty());

    // Losing the focus while pressed cancels the press.
    Mouse(EVENT_MOUSEDOWN, MOUSE_LEFT, 25, 22);
    ASSERT_TRUE(button->IsPressed());
    // The pointer does not move, so the later release is over the button and the lost focus is the
    // only thing that stops the action.
    button->LoseFocus();
    Mouse(EVENT_MOUSEUP, MOUSE_LEFT, 25, 22);
    EXPECT_TRUE(actions->events.empty());

    // Entering with the left button already held: no hover, so no press either.
    Send(EVENT_MOUSEMOVE, 0, 200, 150);
    // This press goes through the window so that its button state says the left button is down;
    // the following move relies on that to be recognised as a drag.
    Mouse(EVENT_MOUSEDOWN, MOUSE_LEFT, 200, 150);
    Send(EVENT_MOUSEMOVE, 0, 25, 22);
    EXPECT_FALSE(button->IsHovered());
    Mouse(EVENT_MOUSEUP, MOUSE_LEFT, 25, 22);
    EXPECT_TRUE(actions->events.empty());
    EXPECT_FALSE(button->IsHovered());
    Send(EVENT_MOUSEMOVE, 0, 26, 22);
    EXPECT_TRUE(button->IsHovered()) << "the next move after the release restores the hover";
}

TEST_F(ButtonInput, EnterAndEscapeReachTheDefaultAndCancelButtons)
{
    const auto ok = CreateButton("OK", 10, 10, 80, 30, form, BUTTON_OK);
    const auto cancel = CreateButton("Cancel", 100, 10, 80, 30, form, BUTTON_CANCEL);
    const auto okactions = WidgetEvents::On(EVENT_WIDGETACTION, ok);
    const auto cancelactions = WidgetEvents::On(EVENT_WIDGETACTION, cancel);
    // Neither button was activated, so each key has to find its button through the style and not
    // through the focus.
    Send(EVENT_KEYDOWN, KEY_ENTER);
    EXPECT_EQ(okactions->events.size(), 1u);
    EXPECT_TRUE(cancelactions->events.empty());
    Send(EVENT_KEYDOWN, KEY_ESCAPE);
    EXPECT_EQ(okactions->events.size(), 1u);
    EXPECT_EQ(cancelactions->events.size(), 1u);
    ok->SetHidden(true);
    Send(EVENT_KEYDOWN, KEY_ENTER);
    EXPECT_EQ(okactions->events.size(), 1u) << "a hidden default button does not answer";
}

TEST_F(ButtonInput, TabPassesButtonsByAndSpaceOrEnterPressesAFocusedButton)
{
    const auto name = CreateTextField(10, 10, 80, 20, form);
    const auto push = CreateButton("Push", 10, 40, 80, 30, form);
    const auto box = CreateButton("Box", 10, 80, 100, 20, form, BUTTON_CHECKBOX);
    const auto secret = CreateTextField(10, 110, 80, 20, form);
    const auto combo = CreateComboBox(10, 140, 80, 20, form);
    // Tab goes between the two fields only, from either of them and from each control between them.
    for (const std::shared_ptr<Widget>& from : std::initializer_list<std::shared_ptr<Widget>>{name, push, box})
    {
        from->Activate();
        Send(EVENT_KEYDOWN, KEY_TAB);
        EXPECT_EQ(ui->GetFocus(), secret);
    }
    // Nothing that takes Tab follows secret, so the search passes over the combo box and wraps
    // round to name. Starting from the combo box wraps in the same way.
    for (const std::shared_ptr<Widget>& from : std::initializer_list<std::shared_ptr<Widget>>{secret, combo})
    {
        from->Activate();
        Send(EVENT_KEYDOWN, KEY_TAB);
        EXPECT_EQ(ui->GetFocus(), name);
    }

    // A button that has the focus (a click gave it) acts on Space and Enter.
    const auto pushed = WidgetEvents::On(EVENT_WIDGETACTION, push);
    const auto ticked = WidgetEvents::On(EVENT_WIDGETACTION, box);
    box->Activate();
    Send(EVENT_KEYDOWN, KEY_SPACE);
    EXPECT_EQ(box->GetState(), WIDGETSTATE_SELECTED);
    push->Activate();
    Send(EVENT_KEYDOWN, KEY_ENTER);
    Send(EVENT_KEYDOWN, KEY_SPACE);
    // Each key sends one 0 from the push button, while the checkbox reported its new state, 1, for
    // its single key press. The separate listeners show that keys go only to the focused button.
    EXPECT_EQ(Data(*pushed), (std::vector<int>{0, 0}));
    EXPECT_EQ(Data(*ticked), std::vector<int>{1});
    push->Disable();
    Send(EVENT_KEYDOWN, KEY_SPACE);
    EXPECT_EQ(pushed->events.size(), 2u) << "a disabled button ignores the keys";
}

TEST_F(ButtonInput, ADisabledDefaultButtonNeitherAnswersEnterNorLooksLikeItWould)
{
    const auto off = CreateButton("Off", 10, 40, 80, 30, form, BUTTON_OK);
    off->Disable();
    const auto offactions = WidgetEvents::On(EVENT_WIDGETACTION, off);
    // With no focus, Enter can reach the button only as the default one, so both key presses below
    // test that route.
    ui->SetFocus(nullptr);
    Send(EVENT_KEYDOWN, KEY_ENTER);
    EXPECT_TRUE(offactions->events.empty());
    off->Draw(0, 0, 0, 0);
    // Block 0 is the face and block 1 the text. While disabled, the face keeps the plain
    // background colour; once enabled, it takes the selection colour.
    EXPECT_EQ(off->GetBlocks()[0].color, off->GetColor(WIDGETCOLOR_BACKGROUND)) << "no default-button face";
    EXPECT_NE(off->GetBlocks()[1].color, off->GetColor(WIDGETCOLOR_SELECTEDTEXT));
    // Only the red component is compared, which is enough to show that the text is darker than the
    // normal foreground.
    EXPECT_LT(off->GetBlocks()[1].color.x, off->GetColor(WIDGETCOLOR_FOREGROUND).x) << "dimmed text";
    off->Enable();
    // The blocks still show the disabled look until the button is drawn again.
    off->Draw(0, 0, 0, 0);
    EXPECT_EQ(off->GetBlocks()[0].color, off->GetColor(WIDGETCOLOR_SELECTION));
    Send(EVENT_KEYDOWN, KEY_ENTER);
    EXPECT_EQ(offactions->events.size(), 1u);
}

TEST_F(ButtonInput, AButtonThatAppearsUnderARestingPointerTakesTheFirstClick)
{
    // As on the install page: "Uninstall" gives way to "Install" in its place while the pointer rests on it.
    const auto uninstall = CreateButton("Uninstall", 10, 10, 110, 32, form);
    const auto install = CreateButton("Install", 10, 10, 110, 32, form);
    install->SetHidden(true);
    const auto installed = WidgetEvents::On(EVENT_WIDGETACTION, install);
    // Two orders of events must both work: either a paint refreshes the hover after the swap, or
    // the press itself has to find the newly shown button.
    for (const bool painted : {true, false})
    {
        SCOPED_TRACE(painted ? "a paint came before the click" : "the click came first");
        uninstall->SetHidden(false);
        install->SetHidden(true);
        Send(EVENT_MOUSEMOVE, 0, 200, 150);
        // Clicking the first button leaves the pointer resting on it and the hover with it, so
        // both passes start the swap from the same state.
        Click(40, 25);
        ASSERT_TRUE(uninstall->IsHovered());
        uninstall->SetHidden(true);
        install->SetHidden(false);
        if (painted)
        {
            Send(EVENT_WINDOWPAINT, 0, 0, 0, 300, 180);
            EXPECT_TRUE(install->IsHovered()) << "the button under the pointer lights up";
            EXPECT_EQ(ui->GetHoverWidget(), install);
        }
        // The recording runs through both passes, so each one compares with the count at its
        // start. After the loop it holds 2, which the final check expects unchanged.
        const std::size_t before = installed->events.size();
        // The press is sent without Click, because its leading move would refresh the hover and
        // hide the case being tested.
        Mouse(EVENT_MOUSEDOWN, MOUSE_LEFT, 40, 25);
        Mouse(EVENT_MOUSEUP, MOUSE_LEFT, 40, 25);
        EXPECT_EQ(installed->events.size(), before + 1) << "the first click acts";
    }
    // A press that began elsewhere still does not press a button it is dragged onto.
    install->SetHidden(false);
    Send(EVENT_MOUSEMOVE, 0, 200, 150);
    Mouse(EVENT_MOUSEDOWN, MOUSE_LEFT, 200, 150);
    Send(EVENT_MOUSEMOVE, 0, 40, 25);
    Mouse(EVENT_MOUSEUP, MOUSE_LEFT, 40, 25);
    EXPECT_EQ(installed->events.size(), 2u);
}

TEST_F(ButtonInput, BlocksShowTheLookOfEachStyleAndState)
{
    const auto box = CreateButton("Box", 10, 10, 100, 20, form, BUTTON_CHECKBOX);
    const auto radio = CreateButton("Dot", 10, 40, 100, 20, form, BUTTON_RADIO);
    // The two styles combine: the default-button style sets the text colour, while the toolbar
    // style keeps the face in the background colour with square corners.
    const auto tool = CreateButton("Tool", 10, 70, 100, 20, form, BUTTON_TOOLBAR | BUTTON_OK);
    for (const auto& b : {box, radio, tool})
        b->Draw(0, 0, 0, 0);
    ASSERT_EQ(box->GetBlocks().size(), 6u);
    // The mark block exists even when the box is not ticked and is merely hidden, so the block
    // indices stay the same in each state.
    EXPECT_TRUE(box->GetBlocks()[4].hidden);
    EXPECT_EQ(box->GetBlocks()[4].icon, ui->checkicon);
    box->SetState(WIDGETSTATE_INDETERMINATE);
    box->Draw(0, 0, 0, 0);
    EXPECT_FALSE(box->GetBlocks()[4].hidden);
    // The indeterminate state shows the mark at reduced opacity instead of hiding it.
    EXPECT_FLOAT_EQ(box->GetBlocks()[4].color.w, 0.375f);
    EXPECT_EQ(box->GetBlocks()[1].position, iVec2(8 + 12 + 2, 2));

    radio->SetState(WIDGETSTATE_INDETERMINATE);
    radio->Draw(0, 0, 0, 0);
    // This refers into the button's own block list, so it has to be taken after the draw and read
    // before the next one.
    const auto& dot = radio->GetBlocks()[5];
    EXPECT_FALSE(dot.hidden);
    EXPECT_EQ(dot.size, iVec2(4, 4));
    // The dot is centred: it starts 4 inside a face placed at 2, and 4 + 4 + 4 makes 12. The
    // radius of 6 is half of that, which turns the face into a circle.
    EXPECT_EQ(dot.position, iVec2(2 + 4, 2 + 4));
    EXPECT_EQ(radio->GetBlocks()[0].radius, 6);

    EXPECT_EQ(tool->GetBlocks()[1].color, tool->GetColor(WIDGETCOLOR_SELECTEDTEXT));
    EXPECT_EQ(tool->GetBlocks()[0].color, tool->GetColor(WIDGETCOLOR_BACKGROUND));
    EXPECT_EQ(tool->GetBlocks()[0].radius, 0);
}

TEST_F(ButtonInput, ScriptsCreateButtonsAndMustGiveAParent)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["parent"] = std::shared_ptr<Widget>(form);
    {
    // The inner scope releases the result before the state is replaced at the end. The script adds
    // the two styles with + and expects the button to keep the sum, 12, unchanged.
    const auto made = lua->script(R"(
        local b = CreateButton("Yes", 1, 2, 30, 20, parent, BUTTON_CHECKBOX + BUTTON_OK)
        local c = CreateButton("No", 1, 30, 30, 20, parent)
        return b.style == 12 and c.style == BUTTON_DEFAULT and BUTTON_TOOLBAR == 32 and b:GetText() == "Yes"
    )");
    ASSERT_TRUE(made.valid());
    EXPECT_TRUE(made.get<bool>());
    }
    // If the script did not throw, the text would stay empty and the search below would fail, so a
    // missing exception is caught too.
    std::string message;
    try
    {
        lua->script("CreateButton('x', 0, 0, 10, 10, nil)");
    }
    catch (const std::exception& e)
    {
        message = e.what();
    }
    EXPECT_NE(message.find("Parent must not be NULL"), std::string::npos) << message;
    // The two buttons made by the first script stay alive through the panel, and the failed call
    // must not have added a third.
    EXPECT_EQ(form->kids.size(), 2u);
    // Replacing the state drops the script's hold on the panel before the fixture takes the
    // interface down.
    Core::CreateLuaState();
}
