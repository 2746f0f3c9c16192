// Property grids on a real interface: groups and rows and where Arrange puts them, the editor each kind gets, the
// setters, the grid's own action events, the wheel, groups' colours, collapsing and clearing, and the script
// binding.

#include "InterfaceFixture.h"

#include "gui/Button.h"
#include "gui/ColorEdit.h"
#include "gui/ComboBox.h"
#include "gui/KeyCode.h"
#include "gui/PathEdit.h"
#include "gui/Property.h"
#include "gui/PropertyGrid.h"
#include "gui/PropertyGroup.h"
#include "gui/ScrollPanel.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/TextField.h"
#include "gui/VectorEdit.h"
#include "math/ScalarMath.h"
#include "LuaScript.h"

#include <cmath>

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using PropertyGridWidget = InterfaceFixture;

    // Empties the event queue and returns the events in the order they were queued. PeekEvent is
    // asked before each WaitEvent, so the loop ends on an empty queue instead of waiting for an
    // event that may not come.
    std::vector<Event> TakeQueue()
    {
        std::vector<Event> queued;
        while (PeekEvent())
            queued.push_back(WaitEvent());
        return queued;
    }
}

TEST_F(PropertyGridWidget, AnEmptyGridCentresItsAddComponentButton)
{
    const auto grid = CreatePropertyGrid(0, 0, 300, 200, ui->root, 0, true);
    ASSERT_TRUE(grid->addComponentButton);
    EXPECT_EQ(grid->addComponentButton->GetText(), "Add Component");
    EXPECT_EQ(grid->addComponentButton->GetParent(), grid->scrollPanel->content);
    grid->Arrange();
    // The client area is 298 wide, the grid's 300 less one pixel of border on each side, so the
    // 160 wide button starts at (298 - 160) / 2 = 69.
    EXPECT_EQ(Rect(*grid->addComponentButton), iVec4((298 - 160) / 2, 4, 160, 30));
    EXPECT_EQ(grid->scrollPanel->content->size.y, 198) << "38 pixels fit, so the content fills the client area";
    EXPECT_TRUE(grid->scrollPanel->scrollbars[1]->GetHidden());
    // Without the last argument the grid has no such button, so code that uses the pointer has to
    // check it.
    EXPECT_FALSE(CreatePropertyGrid(0, 0, 300, 200, ui->root)->addComponentButton);
}

TEST_F(PropertyGridWidget, GroupsStackAndCollapsedOnesOverlapByOneLine)
{
    const auto grid = CreatePropertyGrid(0, 0, 300, 400, ui->root);
    const auto first = grid->AddGroup(WString("Transform"));
    const auto second = grid->AddGroup(WString("Physics"));
    EXPECT_EQ(grid->AddGroup(WString("Transform")), first) << "a name in use gives the group it names";
    EXPECT_EQ(grid->groups.size(), 2u);
    EXPECT_EQ(grid->GetGroup(WString("Physics")), second);
    // Names are compared with their case.
    EXPECT_FALSE(grid->GetGroup(WString("physics")));

    // Headers take the grid's client width; the scroll content clips what lies past its own.
    EXPECT_EQ(Rect(*first->header), iVec4(0, 0, 300, 28));
    EXPECT_EQ(first->headerLabel->position, iVec2(24, 0));
    EXPECT_TRUE(first->headerLabel->bold);
    // An empty group's panel is 4 high and starts right under the 28 pixel header, which puts the
    // next header at 28 + 4 = 32.
    EXPECT_EQ(Rect(*first->contentPanel), iVec4(0, 28, 298, 4));
    EXPECT_EQ(second->header->position.y, 32);

    first->Collapse();
    EXPECT_FALSE(first->expanded);
    EXPECT_TRUE(first->contentPanel->GetHidden());
    // A collapsed group takes its header's 28 pixels less the one line of overlap, so the next
    // header moves up to 27.
    EXPECT_EQ(second->header->position.y, 27);
    // Collapsing twice changes nothing more; a second call that moved the groups again would show
    // in the position below.
    first->Collapse();
    EXPECT_EQ(second->header->position.y, 27);
    first->Toggle();
    EXPECT_TRUE(first->expanded);
    EXPECT_EQ(second->header->position.y, 32);

    // The header's own button action toggles the group.
    first->header->MouseEnter(5, 5);
    first->header->MouseDown(MOUSE_LEFT, 5, 5);
    first->header->MouseUp(MOUSE_LEFT, 5, 5);
    EXPECT_FALSE(first->expanded);

    // The header and the content panel are separate widgets, so hiding the group has to reach
    // both.
    second->SetHidden(true);
    EXPECT_TRUE(second->header->GetHidden());
    EXPECT_TRUE(second->contentPanel->GetHidden());
}

TEST_F(PropertyGridWidget, RowsTakeTheirPlacesAtTheNextArrange)
{
    const auto grid = CreatePropertyGrid(0, 0, 300, 400, ui->root);
    const auto named = grid->AddGroup(WString("Named"));
    const auto a = named->AddProperty(WString("A"), PROPERTY_TEXT);
    const auto b = named->AddProperty(WString("B"), PROPERTY_TEXT);
    // AddProperty gives a row a provisional place at once, without the 4 pixels of space above the
    // first row that Arrange puts in. Rows are 28 high and 32 apart, so the panel first ends at 32
    // + 28 + 4 = 64, and the next row's place is worked out from that height.
    EXPECT_EQ(a->row->position.y, 0);
    EXPECT_EQ(b->row->position.y, 32);
    EXPECT_EQ(a->label->position.x, 22);
    EXPECT_EQ(named->contentPanel->size.y, 32 + 28 + 4);
    const auto nameless = named->AddProperty(WString(), PROPERTY_TEXT);
    // That is 36, which overlaps row B at 32 to 60 until the next Arrange.
    EXPECT_EQ(nameless->row->position.y, 64 - 28) << "an unnamed row starts one row higher";

    // Now the rows stand at 4, 36 and 68, the unnamed one like the others, and the panel is 4 + 3
    // * 32 = 100 high.
    grid->Arrange();
    EXPECT_EQ(a->row->position.y, 4);
    EXPECT_EQ(b->row->position.y, 36);
    EXPECT_EQ(named->contentPanel->size.y, 4 + 3 * 32);

    // The test calls Arrange itself after hiding a row, before it looks at the new places.
    b->SetHidden(true);
    grid->Arrange();
    EXPECT_EQ(nameless->row->position.y, 36) << "a hidden row takes no space";
    a->SetHidden(true);
    nameless->SetHidden(true);
    grid->Arrange();
    // With its rows all hidden the group is as high as an empty one.
    EXPECT_EQ(named->contentPanel->size.y, 4);

    // A group without a name shows no header, and its labels start at x 8 instead of 22.
    const auto plain = grid->AddGroup(WString());
    EXPECT_TRUE(plain->header->GetHidden());
    EXPECT_EQ(plain->AddProperty(WString("C"), PROPERTY_TEXT)->label->position.x, 8);
}

TEST_F(PropertyGridWidget, EachKindGetsItsEditor)
{
    // Grid 300 wide: rows 296 wide, labels 100 from x 22, editors from 122 to 6 pixels short of the row's end.
    const struct
    {
        int kind;
        // Handed to AddProperty with the kind. The text row passes 7 and must still get a field
        // with TEXTFIELD_DEFAULT, so a style is not passed on to each editor.
        int style;
        // The name that the chain of casts below has to arrive at. Kinds 0 and 99, which stand for
        // no editor of their own, fall back to a text field.
        const char* type;
        // The usual width follows from the row: 296 - 6 - 122 = 168. The spinner keeps to 60, and
        // the checkbox has its own place and size.
        iVec4 rect;
    } cases[] = {
        {PROPERTY_NUMBER, SPINNER_DECIMAL, "spinner", {122, 0, 60, 27}},
        {PROPERTY_VEC2, 0, "vector2", {122, 0, 168, 27}},
        {PROPERTY_VEC3, 0, "vector3", {122, 0, 168, 27}},
        {PROPERTY_VEC4, 0, "vector4", {122, 0, 168, 27}},
        {PROPERTY_TEXT, 7, "text", {122, 0, 168, 27}},
        {PROPERTY_COLOR, COLOREDIT_ALPHA, "colour", {122, 0, 168, 27}},
        {PROPERTY_BOOLEAN, 0, "checkbox", {122, 4, 298 - 22, 28}},
        {PROPERTY_STRING, 0, "text", {122, 0, 168, 27}},
        {PROPERTY_CHOICE, 0, "combo", {122, 0, 168, 27}},
        {PROPERTY_FILE, 0, "path", {122, 0, 168, 27}},
        {PROPERTY_PATH, PATHEDIT_CLEAR, "path", {122, 0, 168, 27}},
        {PROPERTY_LABEL, 0, "label", {122, 0, 168, 27}},
        {PROPERTY_LINK, 0, "link", {122, 0, 168, 27}},
        {0, 0, "text", {122, 0, 168, 27}},
        {99, 0, "text", {122, 0, 168, 27}},
    };
    const auto grid = CreatePropertyGrid(0, 0, 300, 400, ui->root);
    const auto group = grid->AddGroup(WString("G"));
    // Gives each row its own name, p0, p1 and so on, so the lookup of a kind by name can match one
    // row only.
    int n = 0;
    for (const auto& c : cases)
    {
        const WString name = WString("p") + WString(n++);
        const auto property = group->AddProperty(name, c.kind, c.style);
        const auto& editor = property->editor;
        // The first cast that succeeds names the editor, so a class derived from another one in
        // the chain has to be tried before its base. The names "odd text" and "button" stand for
        // the right class with the wrong style or text, and "other" stays when no cast fits; none
        // of them is in the table, so they fail the comparison.
        std::string type = "other";
        if (const auto vector = std::dynamic_pointer_cast<VectorEdit>(editor))
            type = "vector" + std::to_string(vector->count);
        else if (std::dynamic_pointer_cast<Spinner>(editor))
            type = "spinner";
        else if (std::dynamic_pointer_cast<ColorEdit>(editor))
            type = "colour";
        else if (std::dynamic_pointer_cast<TextField>(editor))
            type = editor->style == TEXTFIELD_DEFAULT ? "text" : "odd text";
        else if (std::dynamic_pointer_cast<ComboBox>(editor))
            type = "combo";
        else if (std::dynamic_pointer_cast<PathEdit>(editor))
            type = "path";
        else if (const auto button = std::dynamic_pointer_cast<Button>(editor))
            type = button->style == BUTTON_CHECKBOX && button->GetText() == "False" ? "checkbox" : "button";
        else if (std::dynamic_pointer_cast<Label>(editor))
            type = editor->cursor == CURSOR_HAND ? "link" : "label";
        EXPECT_EQ(type, c.type) << "kind " << c.kind;
        EXPECT_EQ(Rect(*editor), c.rect) << "kind " << c.kind;
        EXPECT_EQ(editor->GetParent(), property->row);
        // The kind is kept as it was passed: 99 reads back as 99 although its editor is a plain
        // text field.
        EXPECT_EQ(group->GetPropertyKind(name), c.kind);
        EXPECT_EQ(property->label->GetText(), name);
    }
    // An unknown name also gives 0, so this answer alone does not tell a missing row from one
    // added with kind 0.
    EXPECT_EQ(group->GetPropertyKind(WString("missing")), 0);
}

TEST_F(PropertyGridWidget, SettersReachTheEditorsOfTheirKind)
{
    const auto grid = CreatePropertyGrid(0, 0, 300, 400, ui->root);
    const auto g = grid->AddGroup(WString("G"));
    const auto vec3 = std::dynamic_pointer_cast<VectorEdit>(g->AddProperty(WString("Position"), PROPERTY_VEC3)->editor);
    const auto color = std::dynamic_pointer_cast<ColorEdit>(g->AddProperty(WString("Tint"), PROPERTY_COLOR)->editor);
    const auto text = g->AddProperty(WString("Name"), PROPERTY_TEXT)->editor;
    const auto speed = g->AddProperty(WString("Speed"), PROPERTY_NUMBER, SPINNER_DECIMAL)->editor;
    const auto flag = g->AddProperty(WString("On"), PROPERTY_BOOLEAN)->editor;
    const auto choice = g->AddProperty(WString("Mode"), PROPERTY_CHOICE)->editor;
    const auto note = g->AddProperty(WString("Note"), PROPERTY_LABEL)->editor;
    choice->AddItem(WString("a"));
    choice->AddItem(WString("b"));
    const WString G("G");
    // Listens to the grid, not to the editors, before the first setter runs; the check at the end
    // of the test relies on it.
    const auto actions = WidgetEvents::On(EVENT_WIDGETACTION, grid);

    grid->SetPropertyValue(G, WString("Position"), Vec3(1, 2, 3));
    EXPECT_EQ(vec3->spinners[2]->GetValue(), 3.0);
    // A pair given to a three part editor sets the first two numbers and leaves the third at 3.
    grid->SetPropertyValue(G, WString("Position"), Vec2(7, 8));
    EXPECT_EQ(vec3->spinners[0]->GetValue(), 7.0);
    EXPECT_EQ(vec3->spinners[2]->GetValue(), 3.0);
    grid->SetPropertyMixed(G, WString("Position"));
    // A mixed value shows as an empty spinner whose value is NaN, so code that reads it has to
    // test with isnan; a comparison with == would fail.
    EXPECT_TRUE(std::isnan(vec3->spinners[1]->GetValue()));
    EXPECT_EQ(vec3->spinners[1]->GetText(), "");

    // Three numbers make an opaque colour: alpha becomes 1.
    grid->SetPropertyValue(G, WString("Tint"), Vec3(1, 0, 0));
    EXPECT_EQ(color->GetColor(0), Vec4(1, 0, 0, 1));
    grid->SetPropertyValue(G, WString("Tint"), Vec2(0, 1));
    EXPECT_EQ(color->GetColor(0), Vec4(1, 0, 0, 1)) << "a pair is only for vector editors";
    // The result says whether a row of that name exists, not whether a colour was set; the text
    // row below returns true as well.
    EXPECT_TRUE(g->SetPropertyColor(WString("Tint"), Vec4(0, 0, 1, 0.5f)));
    EXPECT_EQ(g->GetPropertyColor(WString("Tint")), Vec4(0, 0, 1, 0.5f));
    EXPECT_TRUE(g->SetPropertyColor(WString("Name"), Vec4(0, 0, 1, 0.5f))) << "a row matched, nothing set";
    EXPECT_FALSE(g->SetPropertyColor(WString("Nothing"), Vec4(0, 0, 1, 0.5f)));
    EXPECT_EQ(g->GetPropertyColor(WString("Nothing")), Vec4(0, 0, 0, 0));

    grid->SetPropertyValue(G, WString("Name"), WString("hello"));
    EXPECT_EQ(text->GetText(), "hello");
    grid->SetPropertyValue(G, WString("Speed"), 2.5);
    EXPECT_EQ(speed->GetValue(), 2.5);
    // The value 1.5 is exact as a float, so it can be compared with the double without a
    // tolerance.
    grid->SetPropertyValue(G, WString("Speed"), 1.5f);
    EXPECT_EQ(speed->GetValue(), 1.5);
    grid->SetPropertyText(G, WString("Note"), WString("read me"));
    EXPECT_EQ(note->GetText(), "read me");

    grid->SetPropertyState(G, WString("On"), true);
    EXPECT_EQ(flag->GetText(), "True");
    // A state of -1 stands for objects that differ, and the box gets a text of its own besides
    // True and False.
    grid->SetPropertyState(G, WString("On"), -1);
    EXPECT_EQ(flag->GetText(), "<different>");
    EXPECT_EQ(flag->GetState(), WIDGETSTATE_INDETERMINATE);

    // Items count from 0 here, so 1 is "b" and 2 is already past the end of the two. The two calls
    // below treat that index differently: SelectPropertyItem keeps the selection, SetPropertyValue
    // drops it.
    grid->SetPropertyValue(G, WString("Mode"), 1);
    EXPECT_EQ(choice->GetSelectedItem(), 1);
    grid->SelectPropertyItem(G, WString("Mode"), 2);
    EXPECT_EQ(choice->GetSelectedItem(), 1) << "an index past the end selects nothing new";
    grid->SetPropertyValue(G, WString("Mode"), 2);
    EXPECT_EQ(choice->GetSelectedItem(), -1) << "the value setter clears the selection instead";

    // An unknown group or property is passed over without touching a row of the same name
    // elsewhere; Speed keeps 1.5.
    grid->SetPropertyValue(WString("Missing"), WString("Speed"), 9.0);
    grid->SetPropertyValue(G, WString("Missing"), 9.0);
    EXPECT_EQ(speed->GetValue(), 1.5);
    EXPECT_TRUE(actions->events.empty()) << "setters emit nothing of the grid's own";
}

TEST_F(PropertyGridWidget, AnEditNamesItsGroupAndPropertyAndComesFirst)
{
    const auto grid = CreatePropertyGrid(0, 0, 300, 400, ui->root);
    const auto g = grid->AddGroup(WString("Body"));
    const auto flag = g->AddProperty(WString("Static"), PROPERTY_BOOLEAN)->editor;
    const auto speed = std::dynamic_pointer_cast<Spinner>(g->AddProperty(WString("Mass"), PROPERTY_NUMBER)->editor);
    // Building the grid may have queued events, and the exact count of actions below must cover
    // the click alone.
    FlushEvents();

    flag->MouseEnter(5, 5);
    flag->MouseDown(MOUSE_LEFT, 5, 5);
    flag->MouseUp(MOUSE_LEFT, 5, 5);
    EXPECT_EQ(flag->GetText(), "True");
    std::vector<Event> queued = TakeQueue();
    // These point into queued, so they are valid only until it is filled again for the spinner
    // further down.
    std::vector<const Event*> actions;
    for (const auto& event : queued)
        if (event.id == EVENT_WIDGETACTION)
            actions.push_back(&event);
    ASSERT_EQ(actions.size(), 2u);
    // The grid's action is queued ahead of the editor's own. Its text joins group and property
    // with a colon, and extra carries the editor, so a listener on the grid alone can tell which
    // row was edited.
    EXPECT_EQ(actions[0]->source, grid);
    EXPECT_EQ(actions[0]->data, 1);
    EXPECT_EQ(actions[0]->text, "Body:Static");
    EXPECT_EQ(actions[0]->extra, flag);
    EXPECT_EQ(actions[1]->source, flag) << "the editor's own action follows";

    // The point (5, 2) is near the top of the stepper, and the click there has to reach the grid
    // as an action with data 1.
    speed->stepper->MouseMove(5, 2);
    speed->stepper->MouseDown(MOUSE_LEFT, 5, 2);
    speed->stepper->MouseUp(MOUSE_LEFT, 5, 2);
    queued = TakeQueue();
    // Searched for rather than counted, since the spinner's own events may lie in the queue too.
    const auto found = std::find_if(queued.begin(), queued.end(),
                                    [&](const Event& e) { return e.id == EVENT_WIDGETACTION && e.source == grid; });
    ASSERT_NE(found, queued.end());
    EXPECT_EQ(found->text, "Body:Mass");
    EXPECT_EQ(found->data, 1);
    EXPECT_EQ(found->extra, speed);
}

TEST_F(PropertyGridWidget, TheWheelOverRowsScrollsAndStopsThere)
{
    const auto grid = CreatePropertyGrid(0, 0, 300, 200, ui->root);
    const auto g = grid->AddGroup(WString("Many"));
    std::vector<std::shared_ptr<Property>> rows;
    // Twenty rows, 32 apart, need 640 pixels, far more than the grid's 200, so the scroll bar has
    // to appear.
    for (int i = 0; i < 20; ++i)
        rows.push_back(g->AddProperty(WString("p") + WString(i), PROPERTY_TEXT));
    grid->Arrange();
    ASSERT_FALSE(grid->scrollPanel->scrollbars[1]->GetHidden());
    // Drops what building and arranging queued, so the loop at the end sees events from the two
    // wheel turns only.
    FlushEvents();
    rows[3]->row->MouseWheel(1, 5, 5);
    g->header->MouseWheel(1, 5, 5);
    // Scrolling down moves the content up, to a negative y.
    EXPECT_LT(grid->scrollPanel->content->position.y, 0);
    // The rows and the header pass the wheel to the scroll panel; an event left in the queue would
    // let something else react to the same turn.
    for (const auto& event : TakeQueue())
        EXPECT_NE(event.id, EVENT_MOUSEWHEEL);
}

TEST_F(PropertyGridWidget, ClearingKeepsTheKindsAndAHeightChangeArranges)
{
    const auto grid = CreatePropertyGrid(0, 0, 300, 200, ui->root, 0, true);
    const auto g = grid->AddGroup(WString("G"));
    g->AddProperty(WString("A"), PROPERTY_COLOR);
    g->AddProperty(WString("B"), PROPERTY_TEXT);
    g->Clear();
    EXPECT_TRUE(g->properties.empty());
    EXPECT_TRUE(g->contentPanel->kids.empty());
    EXPECT_FALSE(g->GetProperty(WString("A")));
    // Clear removes the rows and their widgets, but the kind stays known by name, so here a kind
    // other than 0 does not prove that the row still exists.
    EXPECT_EQ(g->GetPropertyKind(WString("A")), PROPERTY_COLOR);

    const int before = grid->addComponentButton->position.y;
    // Only the height changes, from 200 to 300, and the test makes no call to Arrange: the
    // button's new place shows that the grid did it. It stands at 36, below the 28 pixel header,
    // the 4 pixel panel and a gap of 4.
    grid->SetShape(0, 0, 300, 300);
    EXPECT_EQ(grid->addComponentButton->position.y, 28 + 4 + 4) << "arranged again: the empty group is 4 high";
    EXPECT_NE(before, -1);
}

TEST_F(PropertyGridWidget, ScriptsBuildAndFillAGrid)
{
    // Scripts count items from 1: the only item, "a", is selected and read back as 1, where the
    // C++ calls would use 0. The last assert needs GetGroup to hand the script an object that
    // compares equal to the one AddGroup gave it.
    const std::string error = RunWidgetScript(ui->root, R"(
        local grid = CreatePropertyGrid(0, 0, 300, 400, parent, 0, true)
        local g = grid:AddGroup("Light")
        local p = g:AddProperty("Range", PROPERTY_NUMBER, 1)
        assert(p.kind == PROPERTY_NUMBER and p.name == "Range")
        grid:SetPropertyValue("Light", "Range", 12.5)
        assert(p.editor:GetValue() == 12.5)
        assert(g:GetPropertyKind("Range") == PROPERTY_NUMBER)
        local c = g:AddProperty("Mode", PROPERTY_CHOICE)
        c.editor:AddItem("a")
        grid:SelectPropertyItem("Light", "Mode", 1)
        assert(c.editor:GetSelectedItem() == 1)
        g:Collapse()
        assert(not g.expanded)
        assert(grid:GetGroup("Light") == g)
    )");
    EXPECT_EQ(error, "");
}

TEST_F(PropertyGridWidget, AGridAndItsGroupsGoWhenTheInterfaceLetsThemGo)
{
    // Weak pointers watch the objects without keeping them alive.
    std::weak_ptr<PropertyGrid> grid;
    std::weak_ptr<PropertyGroup> group;
    std::weak_ptr<Widget> editor;
    {
        auto made = CreatePropertyGrid(0, 0, 300, 200, ui->root, 0, true);
        auto g = made->AddGroup(WString("G"));
        editor = g->AddProperty(WString("Colour"), PROPERTY_COLOR)->editor;
        g->AddProperty(WString("Flag"), PROPERTY_BOOLEAN);
        grid = made;
        group = g;
        // The root holds the grid as its child, so it has to let go as well. When made and g leave
        // the scope, what could still keep the grid alive is a strong reference from within, such
        // as a listener that holds the grid while the grid holds the listener's editor.
        made->SetParent(nullptr);
    }
    EXPECT_TRUE(grid.expired()) << "its listeners hold it weakly";
    EXPECT_TRUE(group.expired());
    EXPECT_TRUE(editor.expired());
}
