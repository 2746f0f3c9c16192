// Selecting, opening and activating tree-view nodes with the pointer, the wheel and the keys, through window
// messages on a real interface; checked by the selection and the node events the tree sends.

#include "TreeViewFixture.h"

#include "math/ScalarMath.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using Lines = std::vector<std::string>;

    // The tests here build and paint a tree, send input through the fixture's window, then compare
    // Took(), the node events sent since it was last called, with what the step should cause.
    // Because Took() empties the record, a call whose result is dropped just clears events left by
    // the set-up.
    class TreeViewInput : public TreeViewFixture
    {
    protected:
        // A (A1, A2), B, C (C1)
        void Family(int style = TREEVIEW_DEFAULT)
        {
            // New nodes start collapsed, so the painted rows are A, B and C, numbered 0, 1 and 2.
            // A test that needs A1, A2 or C1 on a row must expand the parent and paint again.
            Make(style);
            Add("A");
            Add("A1", N("A"));
            Add("A2", N("A"));
            Add("B");
            Add("C");
            Add("C1", N("C"));
            // Presses are matched with the rows of the last layout, so the tree has to be painted
            // before any click.
            Paint();
        }

        // A point on a row's text.
        void ClickRow(int row) { Click(100, RowY(row)); }

        // The middle of a node's drawn expander arrow.
        iVec2 ArrowOf(const std::string& text) const
        {
            // Block 2 of a row is its arrow. The block's position already has the scroll offset
            // taken off, so the result can be clicked as it is.
            const auto& arrow = RowBlock(text, 2);
            return arrow.position + arrow.size / 2;
        }
    };
}

TEST_F(TreeViewInput, SingleSelectionFollowsPressesOnRows)
{
    Family();
    // The cases share one tree and build on each other: "on A again" sends nothing because A is
    // still selected, and the presses on B must leave C selected.
    const struct
    {
        const char* what;
        int button, row;
        Lines events;
        Lines selected;
    } presses[] = {
        {"below the last row", MOUSE_LEFT, 5, {}, {}},
        {"right on empty space", MOUSE_RIGHT, 5, {}, {}},
        {"on A", MOUSE_LEFT, 0, {"select A"}, {"A"}},
        {"on A again", MOUSE_LEFT, 0, {}, {"A"}},
        {"on C", MOUSE_LEFT, 2, {"deselect A", "select C"}, {"C"}},
        {"right on B", MOUSE_RIGHT, 1, {"menu B"}, {"C"}},
        {"middle on B", MOUSE_MIDDLE, 1, {}, {"C"}},
    };
    for (const auto& p : presses)
    {
        Took();
        Click(100, RowY(p.row), p.button);
        EXPECT_EQ(Took(), p.events) << p.what;
        EXPECT_EQ(Selected(), p.selected) << p.what;
    }
    ClickRow(1);
    const Event select = Last(EVENT_WIDGETSELECT);
    EXPECT_EQ(select.position, iVec2(100, RowY(1))) << "the pointer in content coordinates";
    // The x of 120 differs from the 100 used before, so a position left over from the select event
    // could not pass here.
    Click(120, RowY(2), MOUSE_RIGHT);
    EXPECT_EQ(Last(EVENT_WIDGETMENU).position, iVec2(120, RowY(2))) << "as received";
    EXPECT_EQ(ui->GetFocus(), tree);
}

TEST_F(TreeViewInput, TheArrowTogglesWithoutSelectingAndItsDoubleClickDoesNotAct)
{
    Family();
    const iVec2 arrow = ArrowOf("A");
    Click(arrow.x, arrow.y);
    EXPECT_EQ(Took(), Lines{"open A"});
    EXPECT_TRUE(Selected().empty());
    Paint();
    EXPECT_EQ(Rows(), (Lines{"A", "A1", "A2", "B", "C"}));
    const int margin = 3;
    // The press is past the drawn arrow but within its margin. For an arrow 8 pixels wide at x = p
    // the centre is p + 4 and the press is at p + 4 + 4 + 3 - 1 = p + 10, while the drawn pixels
    // end at p + 7 and the grown ones at p + 10.
    Click(arrow.x + RowBlock("A", 2).size.x / 2 + margin - 1, arrow.y);
    EXPECT_EQ(Took(), Lines{"close A"}) << "the arrow's rectangle grows by three pixels";
    // The second press of a double click is a press as well: it toggles back, and the double click does not act.
    Message(Platform::WindowMessageKind::DoubleClick, MOUSE_LEFT, arrow.x, arrow.y);
    Release(arrow.x, arrow.y);
    EXPECT_EQ(Took(), Lines{"open A"});
    Paint();
    Move(101, RowY(3));
    // A is open again, so the rows are A, A1, A2, B, C and row 3 is B. The press within the double
    // click selects B before the action is sent.
    Message(Platform::WindowMessageKind::DoubleClick, MOUSE_LEFT, 100, RowY(3));
    Release(100, RowY(3));
    EXPECT_EQ(Took(), (Lines{"select B", "action B"}));
}

TEST_F(TreeViewInput, AnArrowIsFoundWhereItIsDrawnWhenScrolledSideways)
{
    Make();
    Add("P");
    Add("child", N("P"));
    // Eighty wide letters overflow the tree's width, which brings up the horizontal bar this test
    // depends on.
    Add(std::string(80, 'W'));
    Paint();
    ASSERT_FALSE(tree->horizontalScrollbar->hidden);
    tree->horizontalScrollbar->SetValue(5);
    // The test emits the bar's action event itself, with the value it has just set. The horizontal
    // bar counts pixels, so the content moves left by 5.
    EmitEvent(EVENT_WIDGETACTION, tree->horizontalScrollbar, 5);
    Paint();
    const iVec2 arrow = ArrowOf("P");
    // The two halves are rounded separately and must stay so. With a row height of 28 and an arrow
    // 9 wide: 2 + 19 / 2 + 9 / 2 - 5 = 2 + 9 + 4 - 5 = 10, whereas 28 / 2 in one step would give
    // 11.
    EXPECT_EQ(arrow.x, 2 + (rh - RowBlock("P", 2).size.x) / 2 + RowBlock("P", 2).size.x / 2 - 5);
    Click(arrow.x, arrow.y);
    EXPECT_EQ(Took(), Lines{"open P"});
}

TEST_F(TreeViewInput, AFilteredRowHasNoArrowToPress)
{
    Family();
    // The place is read before the filter is set, because a filtered row hides its arrow block. A
    // matches the filter and stays on row 0, so the same point then falls on plain row.
    const iVec2 arrow = ArrowOf("A");
    tree->SetFilter(WString("A"));
    Paint();
    Click(arrow.x, arrow.y);
    EXPECT_EQ(Took(), Lines{"select A"});
    EXPECT_FALSE(N("A")->expanded);
}

TEST_F(TreeViewInput, ControlTogglesAndShiftSelectsRangesInMultipleSelection)
{
    Family(TREEVIEW_MULTISELECT);
    N("A")->Expand();
    Paint();
    // Rows: A, A1, A2, B, C.
    ClickRow(1);
    Key(KEY_CONTROL, true);
    ClickRow(3);
    EXPECT_EQ(Selected(), (Lines{"A1", "B"}));
    ClickRow(1);
    EXPECT_EQ(Selected(), Lines{"B"}) << "Control+press on a selected node deselects it";
    Key(KEY_CONTROL, false);
    Took();
    ClickRow(4);
    EXPECT_EQ(Took(), (Lines{"deselect B", "select C"})) << "a plain press starts again";
    // This plain press leaves A alone selected and makes it the anchor. A gets no event from the
    // Shift press below because it is selected already.
    ClickRow(0);
    Key(KEY_SHIFT, true);
    Took();
    ClickRow(2);
    Key(KEY_SHIFT, false);
    EXPECT_EQ(Took(), (Lines{"select A1", "select A2"})) << "every row from the anchor on, in row order";
    EXPECT_EQ(Selected(), (Lines{"A", "A1", "A2"}));
    EXPECT_FALSE(RowBlock("A", 0).hidden) << "each selected row is highlighted";
    Paint();
    for (const char* text : {"A", "A1", "A2"})
        EXPECT_FALSE(RowBlock(text, 0).hidden) << text;
    EXPECT_TRUE(RowBlock("B", 0).hidden);

    // A press on a selected node without Control keeps just that node.
    ClickRow(1);
    EXPECT_EQ(Selected(), Lines{"A1"});
}

TEST_F(TreeViewInput, ShiftWithoutAUsableAnchorSelectsJustThePressedNode)
{
    Family(TREEVIEW_MULTISELECT);
    N("A")->Expand();
    Paint();
    ClickRow(1);
    Key(KEY_CONTROL, true);
    // A2 is the last node pressed and so the anchor, until the collapse takes its row away.
    ClickRow(2);
    Key(KEY_CONTROL, false);
    // The anchor (A2) disappears under its collapsed parent; two nodes are selected, so neither is an anchor.
    N("A")->Collapse();
    Paint();
    tree->SelectNode(N("B"));
    Key(KEY_SHIFT, true);
    Took();
    // With A collapsed the rows are A, B, C, so row 2 is C. The single event also shows that the
    // nodes selected earlier are not reported as deselected.
    ClickRow(2);
    Key(KEY_SHIFT, false);
    EXPECT_EQ(Took(), Lines{"select C"});
}

TEST_F(TreeViewInput, ArrowKeysMoveOpenAndCloseFromTheSelectedNode)
{
    Family();
    const struct
    {
        const char* what;
        int key;
        Lines events;
        Lines selected;
    } keys[] = {
        {"Up with nothing selected", KEY_UP, {}, {}},
        {"Right with nothing selected", KEY_RIGHT, {}, {}},
    };
    // Nothing has been clicked yet, so the tree must be given the focus for the keys to reach it.
    ui->SetFocus(tree);
    for (const auto& k : keys)
    {
        Tap(k.key);
        EXPECT_EQ(Took(), k.events) << k.what;
        EXPECT_EQ(Selected(), k.selected) << k.what;
    }
    ClickRow(0);
    Took();
    // The steps form one walk, each starting from the selection the step before left. Inserting or
    // reordering a step changes what the later ones must expect.
    const struct
    {
        const char* what;
        int key;
        Lines events;
        Lines selected;
    } steps[] = {
        {"Up on the first row", KEY_UP, {}, {"A"}},
        {"Left on a collapsed node", KEY_LEFT, {}, {"A"}},
        {"Right opens", KEY_RIGHT, {"open A"}, {"A"}},
        {"Right on an open node", KEY_RIGHT, {}, {"A"}},
        {"Down", KEY_DOWN, {"deselect A", "select A1"}, {"A1"}},
        {"Left on a leaf", KEY_LEFT, {}, {"A1"}},
        {"Down", KEY_DOWN, {"deselect A1", "select A2"}, {"A2"}},
        {"Down", KEY_DOWN, {"deselect A2", "select B"}, {"B"}},
        {"Down", KEY_DOWN, {"deselect B", "select C"}, {"C"}},
        {"Down on the last row", KEY_DOWN, {}, {"C"}},
        {"Up", KEY_UP, {"deselect C", "select B"}, {"B"}},
    };
    for (const auto& s : steps)
    {
        Tap(s.key);
        // Opening A adds two rows that exist for the keys after a layout; without this paint the
        // next Down could not reach A1.
        Paint();
        EXPECT_EQ(Took(), s.events) << s.what;
        EXPECT_EQ(Selected(), s.selected) << s.what;
    }
    // The raw record is searched here because Took() leaves key events out of its lines.
    events->events.clear();
    Tap(KEY_DOWN);
    EXPECT_TRUE(std::any_of(events->events.begin(), events->events.end(),
                            [&](const Event& e) { return e.id == EVENT_KEYUP && e.source == tree; }))
        << "key releases still reach the listeners";
    EXPECT_FALSE(tree->KeyDown(KEY_DOWN)) << "keys are never consumed";
}

TEST_F(TreeViewInput, EnterActsOnTheSelectedNodeOnly)
{
    Family();
    ui->SetFocus(tree);
    EXPECT_FALSE(tree->HandleEnter()) << "so the interface goes on with its own handling";
    Tap(KEY_ENTER);
    EXPECT_EQ(Took(), Lines{});
    ClickRow(1);
    Took();
    Tap(KEY_ENTER);
    EXPECT_EQ(Took(), Lines{"action B"});
    EXPECT_EQ(Last(EVENT_WIDGETACTION).position, iVec2(0, 0));
}

TEST_F(TreeViewInput, SelectNodeKeepsTheFlagsAndTheSetTogether)
{
    Family();
    tree->SelectNode(nullptr);
    EXPECT_EQ(Took(), Lines{}) << "nothing to clear";
    // C1 lies under the collapsed C. Selecting it expands C without an "open C" event.
    tree->SelectNode(N("C1"));
    EXPECT_TRUE(N("C")->expanded) << "ancestors open";
    EXPECT_EQ(Took(), Lines{}) << "selecting by call sends nothing";
    tree->SelectNode(N("B"));
    EXPECT_FALSE(N("C1")->selected) << "single selection";
    EXPECT_EQ(Selected(), Lines{"B"});
    tree->SelectNode(N("B"), false);
    EXPECT_FALSE(N("B")->selected);
    EXPECT_TRUE(Selected().empty());
    tree->SelectNode(N("A"));
    tree->SelectNode(nullptr);
    // Took() was last called before B was selected, so this covers all the calls since. Selecting,
    // replacing and deselecting by call were silent; clearing with a null node does report the
    // node it deselects.
    EXPECT_EQ(Took(), Lines{"deselect A"});
    EXPECT_FALSE(N("A")->selected);
    tree->SelectNode(ui->root);
    EXPECT_TRUE(Selected().empty()) << "not a node: ignored";

    // A node of another tree is refused with an exception, unlike a widget that is no node at all,
    // which is ignored.
    const auto other = CreateTreeView(0, 0, 50, 50, ui->root);
    const auto stranger = other->root->AddNode(WString("stranger"));
    try
    {
        tree->SelectNode(stranger);
        ADD_FAILURE() << "a node of another tree was taken";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Node does not belong to this treeview.");
    }
}

TEST_F(TreeViewInput, SelectingANodeScrollsItIntoViewEvenFromACollapsedBranch)
{
    Make(TREEVIEW_DEFAULT, 200, 100);
    for (int i = 0; i < 30; ++i)
        Add("n" + std::to_string(i));
    Add("deep", N("n25"));
    Paint();
    tree->SelectNode(N("deep"));
    Paint();
    const int visible = tree->verticalScrollbar->GetRange().x;
    // The tree scrolls just far enough to make the row the last whole one. Expanding n25 puts
    // "deep" on row 26, so with 4 visible rows the value is 26 + 1 - 4 = 23 and rows 23 to 26
    // show.
    EXPECT_EQ(tree->verticalScrollbar->GetValue(), N("deep")->row + 1 - visible);
    EXPECT_FALSE(RowBlock("deep", 1).hidden);
    EXPECT_GE(RowBlock("deep", 1).position.y, 0);
    EXPECT_LE(RowBlock("deep", 1).position.y + rh, 100);

    tree->SelectNode(N("n0"));
    Paint();
    EXPECT_EQ(tree->verticalScrollbar->GetValue(), 0);
}

TEST_F(TreeViewInput, TheWheelScrollsRowsAndPressesFollowTheScroll)
{
    Make(TREEVIEW_DEFAULT, 200, 100);
    for (int i = 0; i < 30; ++i)
        Add("n" + std::to_string(i));
    Paint();
    Move(50, 50);
    Wheel(1, 50, 50);
    EXPECT_EQ(tree->verticalScrollbar->GetValue(), 3) << "three rows per notch";
    Paint();
    EXPECT_EQ(tree->scrollY, 3 * rh);
    // RowY allows for the scroll offset: after three rows of scrolling, row 4 is the second on
    // screen. The select event adds the offset back, giving content coordinates.
    ClickRow(4);
    EXPECT_EQ(Selected(), Lines{"n4"});
    EXPECT_EQ(Last(EVENT_WIDGETSELECT).position.y, RowY(4) + 3 * rh);
    // Five notches back would be fifteen rows from row 3, so the value has to stop at 0.
    Wheel(-5, 50, 50);
    EXPECT_EQ(tree->verticalScrollbar->GetValue(), 0);
}

TEST_F(TreeViewInput, RowsOfNodesThatLeftTheTreeAreSkipped)
{
    Family();
    tree->SelectNode(N("A"));
    // The tree's row list holds weak references. This strong one keeps B alive after it is
    // detached, so the test covers a node that still exists but no longer belongs, not an expired
    // entry.
    const auto kept = N("B");
    kept->SetParent(nullptr);
    // No paint since (so straight to the tree): the row still shows B.
    ASSERT_EQ(tree->visibleNodes[1].lock(), kept);
    EXPECT_EQ(tree->GetNodeAtPoint(0, RowY(1)), nullptr);
    EXPECT_EQ(tree->GetNodeAtPoint(0, RowY(0)), N("A"));
    EXPECT_EQ(tree->GetNodeAtPoint(0, 1), nullptr) << "above the first row";
    tree->DoubleClick(MOUSE_LEFT, 100, RowY(1));
    EXPECT_EQ(Took(), Lines{});
    // A is on row 0 and the stale row 1 still names B, so Down has to step past it to row 2.
    tree->KeyDown(KEY_DOWN);
    EXPECT_EQ(Took(), (Lines{"deselect A", "select C"})) << "the next row that still belongs to the tree";
}
