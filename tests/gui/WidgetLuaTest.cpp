// The widget and interface bindings as scripts use them: a small form built, changed and read back from Lua.

#include "InterfaceFixture.h"

#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    class WidgetLua : public InterfaceFixture
    {
    protected:
        void SetUp() override
        {
            // A fatal failure in the base SetUp only returns from that function. The macro makes
            // this one return too, so no script state is set up on a half-built fixture.
            ASSERT_NO_FATAL_FAILURE(InterfaceFixture::SetUp());
            lua = Core::CreateLuaState();
            ASSERT_NE(lua, nullptr);
            (*lua)["window"] = window;
        }

        void TearDown() override
        {
            // A new state closes this one, which lets go of every widget and window the scripts held.
            Core::CreateLuaState();
            // Must follow the closing of the state: the scripts' references have to go before the
            // fixture takes down the window and interface they point to.
            InterfaceFixture::TearDown();
        }

        // Gives an empty string for a valid result and the error text otherwise, so that a
        // comparison with "" prints the script's message when it fails.
        std::string Run(const char* script)
        {
            const auto result = lua->script(script);
            return result.valid() ? std::string() : result.get<std::string>();
        }

        // Not owned here. The pointer is good for one test only, because TearDown closes the state
        // behind it by creating another.
        sol::state* lua = nullptr;
    };
}

TEST_F(WidgetLua, AScriptBuildsASmallForm)
{
    // FindChild ignores case and searches below the direct children: the background finds "Name"
    // inside the form. Kids count from 1, and ProcessEvent accepts the event id alone. The hit at
    // (45, 45) depends on the group style: by plain addition the label would end at row 10 + 10 +
    // 20 = 40, so the form's client area has to start 6 to 25 pixels below its top edge.
    const std::string error = Run(R"(
        local ui = CreateInterface(window)
        assert(Interface(ui) == ui and Interface(window) == nil)
        assert(ui.window == window and ui:GetScale() == 1)
        local form = CreatePanel(10, 10, 200, 120, ui.background, PANEL_GROUP)
        form:SetText("Sign in")
        local name = CreateLabel("Name", 10, 10, 80, 20, form)
        local note = CreateLabel("Note", 10, 40, 80, 20, form, LABEL_RIGHT + LABEL_MIDDLE)
        assert(name:GetParent() == form and #form.kids == 2 and form.kids[1] == name)
        assert(form:FindChild("note") == note and ui.background:FindChild("NAME") == name)
        assert(note.style == 6 and form:GetPosition(true).x == 10)
        assert(Widget(name) == name and Widget(window) == nil)
        form:SetColor(1, 0, 0)
        local c = form:GetSize()
        assert(c.x == 200 and c.y == 120)
        assert(ui:GetWidgetAtPoint(45, 45) == name)
        ui:SetFocus(name)
        ui:SetFocus()
        ui:ProcessEvent(EVENT_MOUSEMOVE)
        ui:ProcessEvent(EVENT_MOUSEMOVE, window, 0, 45, 45)
        assert(WIDGETCOLOR_POPUP == 12 and WIDGETSTATE_INDETERMINATE == -1 and LABEL_BORDER == 128)
        return true
    )");
    EXPECT_EQ(error, "");
    const auto root = ui->root;
    // The fixture's own interface and the one the script created.
    ASSERT_EQ(window->interfaces.size(), 2u);
}

TEST_F(WidgetLua, ItemsCountFromOneAndTextCrossesAsUtf8)
{
    // Item numbers start at 1, which leaves 0 to mean no selection. The methods exchange UTF-8,
    // while the plain text fields hold one byte per character: "é" reads as \xE9 and "π", which
    // does not fit, as "?". The raw literal leaves the escapes for Lua to interpret. A value of
    // 150 is held to the range's upper end, 100. The global item keeps the widget reachable for
    // the scripts run afterwards.
    const std::string error = Run(R"(
        local ui = CreateInterface(window)
        local w = CreateLabel("x", 0, 0, 10, 10, ui.background)
        assert(w:GetSelectedItem() == 0)
        assert(w:AddItem("first") == 1)
        assert(w:AddItem("zweite", true) == 2 and w:GetSelectedItem() == 2)
        w:SetItemText(1, "één")
        assert(w:GetItemText(1) == "één")
        assert(w.items[1].text == "\xE9\xE9n")
        w:SelectItem(0)
        assert(w:GetSelectedItem() == 0)
        w:SetText("π is \u{3C0}")
        assert(w:GetText() == "π is π")
        assert(w.text == "? is ?")
        w:SetState(true)
        assert(w:GetState() == 1)
        w:SetState(-1)
        assert(w:GetState() == -1)
        w:SetPixmap(window)
        assert(w.pixmap == nil)
        w:SetRange(0, 100)
        w:SetValue(150)
        assert(w:GetValue() == 100 and w.range.y == 100)
        item = w
        return true
    )");
    EXPECT_EQ(error, "");
    // An engine error ends the script.
    EXPECT_THROW(lua->script("item:SelectItem(5)"), std::exception);
    // Zero is a valid argument for SelectItem, where it clears the selection, but it names no item
    // whose text could be read. The 5 above is past the end of a list of two.
    EXPECT_THROW(lua->script("item:GetItemText(0)"), std::exception);
}

TEST_F(WidgetLua, ScriptsCannotMakeAWidgetItsOwnAncestor)
{
    // Locals end with their script, so the widgets go into globals for the separate scripts below.
    const std::string error = Run(R"(
        local ui = CreateInterface(window)
        local outer = CreatePanel(0, 0, 100, 100, ui.background)
        local inner = CreatePanel(0, 0, 50, 50, outer)
        ui_, outer_, inner_ = ui, outer, inner
        return true
    )");
    ASSERT_EQ(error, "");
    // Both forms of SetParent and the assignment to kids can close a loop, so each is tried, down
    // to a widget listed as its own child.
    for (const char* cycle : {"outer_:SetParent(inner_)", "outer_:SetParent(inner_, 0)", "inner_.kids = { outer_ }",
                              "inner_.kids = { inner_ }"})
        EXPECT_THROW(lua->script(cycle), std::exception) << cycle;
    // The refused calls must leave the tree as it was. A permitted assignment to kids then still
    // works, and moves the widget from the background to its new parent.
    EXPECT_EQ(Run(R"(
        local ui, outer, inner = ui_, outer_, inner_
        assert(outer:GetParent() == ui.background and inner:GetParent() == outer and #inner.kids == 0)
        local other = CreatePanel(0, 0, 10, 10, ui.background)
        inner.kids = { other }
        assert(other:GetParent() == inner and #inner.kids == 1)
        return true
    )"), "");
}

TEST_F(WidgetLua, ScriptsDriveTheInterface)
{
    // An interface made with new has neither window nor background, and a colour scheme that
    // cannot be loaded gives false instead of an error. At scale 2 the form's 100 units read back
    // as 200.
    const std::string error = Run(R"(
        local bare = InterfaceClass.new()
        assert(bare.background == nil and bare.window == nil)
        local ui = CreateInterface(window)
        local form = CreatePanel(0, 0, 100, 50, ui.background)
        ui:SetScale(2)
        assert(ui:GetScale() == 2 and form:GetSize().x == 200)
        assert(ui:LoadColorScheme("no such scheme.json") == false)
        ui:ProcessEvent(EVENT_MOUSEDOWN)
        ui:ProcessEvent(EVENT_MOUSEDOWN, window, MOUSE_LEFT, 10, 10)
        return true
    )");
    EXPECT_EQ(error, "");
    // The script's interface was added after the fixture's, so it is the last one. The press at
    // (10, 10) falls on its form, after which it must hold the focus.
    EXPECT_TRUE(window->interfaces.back()->GetFocus());
}

TEST_F(WidgetLua, ScriptsReadAndWriteAWidgetsDrawingBlocks)
{
    // Reading an element of blocks yields a copy, so changes reach the widget only when the block
    // is assigned back. Hidden is flipped from its first value instead of set to a fixed one, so
    // the check notices a lost write whatever the default is.
    const std::string error = Run(R"(
        local ui = CreateInterface(window)
        panel_ = CreatePanel(0, 0, 100, 50, ui.background)
        local first = panel_.blocks[1]
        assert(#panel_.blocks == 5, #panel_.blocks)
        first.radius = 6
        first.color = Vec4(0.25, 0.5, 0.75, 1)
        first.position = iVec2(3, 4)
        wasHidden_ = first.hidden
        first.hidden = not wasHidden_
        first.text = "\u{E9}t\u{E9}"
        assert(first.text == "\u{E9}t\u{E9}" and panel_.blocks[1].radius ~= 6, "a block read is a copy")
        panel_.blocks[1] = first
        assert(panel_.blocks[1].radius == 6)
        block_ = WidgetBlock.new()
        assert(block_.hidden == true and block_.radius == 0 and block_.text == "")
        block_.text = "\u{E9}"
        assert(block_.text == "\u{E9}")
        return true
    )");
    ASSERT_EQ(error, "");
    const auto panel = (*lua)["panel_"].get<std::shared_ptr<Widget>>();
    ASSERT_TRUE(panel);
    // Block 1 in Lua is index 0 here.
    const WidgetBlock& first = panel->blocks[0];
    EXPECT_EQ(first.radius, 6);
    EXPECT_EQ(first.color, Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(first.position, iVec2(3, 4));
    EXPECT_EQ(first.hidden, !(*lua)["wasHidden_"].get<bool>());
    EXPECT_EQ(first.text, WString(u"\u00e9t\u00e9"));
    EXPECT_EQ((*lua)["block_"].get<WidgetBlock>().text, WString(u"\u00e9")) << "one character, one unit";

    // Values of another type are refused, not converted: a number is no text and 1 is no boolean.
    // The doubled backslash lets Lua build the single byte 0xFF, which is not valid UTF-8.
    for (const char* wrong : {"block_.text = 5", "block_.radius = 'x'", "block_.position = Vec3(1, 2, 3)",
                              "block_.color = iVec2(1, 2)", "block_.hidden = 1", "block_.text = '\\xff'"})
        EXPECT_THROW(lua->script(wrong), std::exception) << wrong;
    EXPECT_EQ((*lua)["block_"].get<WidgetBlock>().text, WString(u"\u00e9")) << "a refused write changes nothing";
}

// The text alignment values scripts add together: one horizontal and one vertical.
TEST_F(WidgetLua, TextAlignmentValuesAreTheEnginesOwn)
{
    const std::pair<const char*, TextAlignment> values[] = {{"TEXT_LEFT", TEXT_LEFT},   {"TEXT_CENTER", TEXT_CENTER},
                                                            {"TEXT_RIGHT", TEXT_RIGHT}, {"TEXT_TOP", TEXT_TOP},
                                                            {"TEXT_MIDDLE", TEXT_MIDDLE}, {"TEXT_BOTTOM", TEXT_BOTTOM}};
    // In the order of the table above. Left and top are both 0, and the other values are separate
    // bits, so one of each axis can be added without a clash: 2 + 64 = 66.
    const int expected[] = {0, 1, 2, 0, 4, 64};
    for (size_t n = 0; n < std::size(values); ++n)
    {
        EXPECT_EQ(int(values[n].second), expected[n]) << values[n].first;
        EXPECT_EQ((*lua)[values[n].first].get<int>(), expected[n]) << values[n].first;
    }
    EXPECT_EQ(Run("assert(TEXT_RIGHT + TEXT_BOTTOM == 66)"), "");
}
