// Dragging tree-view nodes within the tree through window messages on a real interface: drop targets and
// insertions, the feedback and the cursor, automatic scrolling and opening, the drop hook, cancelling, and nodes
// that leave the tree in the middle of a drag.

#include "TreeViewFixture.h"

#include "core/Timer.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    using Lines = std::vector<std::string>;

    // Rows are counted from 0 over the shown nodes only. After Family() that is A 0, A1 1, A2 2, B
    // 3 and C 4; C1 has no row because C is closed.
    class TreeViewDrag : public TreeViewFixture
    {
    protected:
        // A (A1, A2), B, C (C1)
        void Family(int style)
        {
            Make(TREEVIEW_DRAGANDDROP | style);
            Add("A");
            Add("A1", N("A"));
            Add("A2", N("A"));
            Add("B");
            Add("C");
            Add("C1", N("C"));
            N("A")->Expand();
            Paint();
            // Rows: A, A1, A2, B, C.
        }

        // Presses on one row's text and moves to a point of another.
        void Drag(int fromRow, int y)
        {
            // The button stays down at the end, so the caller can look at the feedback before it
            // releases. The two moves differ by one pixel because the window drops a move to where
            // the pointer already is; without the first, a drag from row 1 to row 1 would not move
            // at all.
            Press(100, RowY(fromRow));
            Move(101, y);
            Move(100, y);
        }

        // The drops since the last call (presses also select, which these tests do not look at).
        Lines Drops()
        {
            // Took() empties the record, so the other events are gone as well after this call.
            Lines drops;
            for (const auto& line : Took())
            {
                if (line.rfind("drop", 0) == 0)
                    drops.push_back(line);
            }
            return drops;
        }

        // The tree's own y of a point `offset` pixels below a row's top edge.
        int EdgeY(int row, int offset) const { return 2 + rh * row + offset - tree->scrollY; }

        // Ticks a timer as the system would.
        static void Tick(const std::shared_ptr<Timer>& timer) { EmitEvent(EVENT_TIMERTICK, timer); }
    };
}

TEST_F(TreeViewDrag, ADropOntoANodeReportsTheDraggedNodeAndTheTarget)
{
    Family(0);
    Drag(3, RowY(4));
    EXPECT_EQ(tree->cursor, CURSOR_DRAG);
    // Block 3 marks the target, as a bar over the row or as a line between rows. Block 4 is the
    // ring that goes with the line, so it stays hidden for a drop onto a node.
    EXPECT_FALSE(tree->blocks[3].hidden);
    EXPECT_EQ(tree->blocks[3].position, iVec2(1, 4 * rh));
    EXPECT_TRUE(tree->blocks[4].hidden);
    Paint();
    EXPECT_EQ(tree->blocks[3].color, tree->color[WIDGETCOLOR_HIGHLIGHT]);
    // Discards the events of the press and the drag, so that only the release is judged.
    Took();
    Release(100, RowY(4));
    EXPECT_EQ(Drops(), Lines{"drop B 0 C"});
    EXPECT_TRUE(tree->blocks[3].hidden);
    EXPECT_EQ(tree->cursor, CURSOR_DEFAULT);
    EXPECT_EQ(N("B")->GetParent(), tree->root) << "the application moves the node, not the tree";
    EXPECT_TRUE(tree->dragNode.expired());
}

TEST_F(TreeViewDrag, NothingIsDroppedOntoTheNodeItselfItsParentOrItsOwnSubtree)
{
    Family(0);
    const struct
    {
        const char* what;
        int from, to;
        // Dropping a node onto itself or its parent would change nothing, so the normal drag
        // cursor stays and just no event is sent. A target inside the dragged subtree is
        // impossible and shows CURSOR_DRAG3.
        MouseCursor cursor;
        bool highlight;
    } drags[] = {
        {"onto itself", 1, 1, CURSOR_DRAG, false},
        {"onto its parent", 1, 0, CURSOR_DRAG, true},
        {"onto its child", 0, 1, CURSOR_DRAG3, false},
        {"onto another child", 0, 2, CURSOR_DRAG3, false},
    };
    for (const auto& d : drags)
    {
        Took();
        Drag(d.from, RowY(d.to));
        EXPECT_EQ(tree->cursor, d.cursor) << d.what;
        EXPECT_EQ(!tree->blocks[3].hidden, d.highlight) << d.what;
        Release(100, RowY(d.to));
        EXPECT_EQ(Drops(), Lines{}) << d.what;
    }
}

TEST_F(TreeViewDrag, InsertionsNearARowsEdgesCarryTheIndexInItsParent)
{
    Family(TREEVIEW_DRAGINSERT);
    const struct
    {
        const char* what;
        // The offset counts from the row's top edge: 1 is at the upper edge, rh - 2 at the lower
        // one, and rh / 2 in the middle, which means onto the node.
        int from, row, offset;
        // The expected line, empty for no drop. Above A2 is index 1 in A and below it index 2.
        // Above C is index 2 in the root, behind A and B, and the line ends in a blank because the
        // root has no text.
        const char* drop;
        // False where the edge counts as a drop onto the row's node instead: next to the place A1
        // already has, or below the open node A, whose first child follows there.
        bool ring;
    } drags[] = {
        {"above A2", 4, 2, 1, "drop C 1 A", true},
        {"below A2", 4, 2, rh - 2, "drop C 2 A", true},
        {"above A2, the next sibling of the dragged A1", 1, 2, 1, "drop A1 0 A2", false},
        {"below A, open with children", 3, 0, rh - 2, "drop B 0 A", false},
        {"below A from inside A", 1, 0, rh - 2, "", false},
        {"the middle of C", 3, 4, rh / 2, "drop B 0 C", false},
        {"above C, root level", 1, 4, 1, "drop A1 2 ", true},
    };
    for (const auto& d : drags)
    {
        Took();
        Drag(d.from, EdgeY(d.row, d.offset));
        EXPECT_EQ(!tree->blocks[4].hidden, d.ring) << d.what;
        if (d.ring)
        {
            // The line is 2 pixels high and lies across the border between two rows. With a row
            // height of 20, above row 2 gives 39 and below it 59, the same as above row 3. Block
            // positions leave out the 2 pixels that pointer coordinates include.
            const int liney = d.offset < rh / 2 ? rh * d.row - 1 : rh * d.row + rh - 1;
            EXPECT_EQ(tree->blocks[3].position.y, liney) << d.what;
            EXPECT_EQ(tree->blocks[3].size.y, 2) << d.what;
            EXPECT_EQ(tree->blocks[4].position.y, liney - 2) << d.what;
            Paint();
            EXPECT_EQ(tree->blocks[3].color, tree->color[WIDGETCOLOR_SELECTION]) << d.what;
        }
        Release(100, EdgeY(d.row, d.offset));
        EXPECT_EQ(Drops(), d.drop[0] ? Lines{d.drop} : Lines{}) << d.what;
    }
}

TEST_F(TreeViewDrag, HoldingThePointerAtAnEdgeScrollsOnEveryTick)
{
    Make(TREEVIEW_DRAGANDDROP, 200, 100);
    for (int i = 0; i < 20; ++i)
        Add("n" + std::to_string(i));
    Paint();
    // The largest scroll offset: the height of all 20 rows less the 100 pixels of the tree, plus
    // 2. With a row height of 20 that is 302.
    const int last = rh * 20 - 100 + 2;
    Drag(0, 98);
    ASSERT_TRUE(tree->scrollTimer);
    EXPECT_EQ(tree->scrollTimer->GetInterval(), 100);
    std::vector<int> offsets;
    // The timer may end the loop early by stopping; the limit keeps a timer that never stops from
    // hanging the test.
    for (int i = 0; i < 20 && tree->scrollTimer; ++i)
    {
        Tick(tree->scrollTimer);
        offsets.push_back(tree->scrollY);
        Paint();
    }
    // Each tick scrolls a row, and the row that comes under the pointer is brought fully into view.
    ASSERT_GE(offsets.size(), 3u);
    EXPECT_GE(offsets[0], rh);
    // Offsets within one row of the end are left out, because the step from there can be shorter
    // than a row.
    for (std::size_t i = 1; i < offsets.size() && offsets[i - 1] < last - rh; ++i)
        EXPECT_GE(offsets[i], offsets[i - 1] + rh) << i;
    EXPECT_GE(tree->scrollY, last - rh) << "it stops at the last row";
    EXPECT_LE(tree->scrollY, last);

    // Moving to the top edge during the same drag turns the scrolling round.
    Move(100, 1);
    for (int i = 0; i < 30 && tree->scrollTimer; ++i)
    {
        Tick(tree->scrollTimer);
        Paint();
    }
    EXPECT_EQ(tree->scrollY, 0);
    EXPECT_EQ(tree->verticalScrollbar->GetValue(), 0);
    Release(100, 1);
    EXPECT_FALSE(tree->scrollTimer);
}

TEST_F(TreeViewDrag, RestingOnAClosedNodeOpensItAfterTheDelay)
{
    Family(0);
    Drag(3, RowY(4));
    ASSERT_TRUE(tree->expandTimer);
    EXPECT_EQ(tree->expandTimer->GetInterval(), 500);
    Took();
    // The tick is sent by hand, so the test does not wait for the 500 milliseconds.
    Tick(tree->expandTimer);
    EXPECT_TRUE(N("C")->expanded);
    EXPECT_EQ(Took(), (Lines{"open C"}));
    // The timer fires once and is dropped after the node has opened.
    EXPECT_FALSE(tree->expandTimer);
    Release(100, RowY(4));
}

TEST_F(TreeViewDrag, TheDropHookHasTheLastWord)
{
    // Static, so that the hooks below can count their calls without a capture.
    static int calls = 0;
    const struct
    {
        const char* what;
        TreeViewDropCallback hook;
        // Offset 0 stands for the middle of the row; other values are pixels below its top edge.
        int from, row, offset;
        Lines drop;
    } cases[] = {
        {"yes onto its own child", [](std::shared_ptr<Widget>, std::shared_ptr<TreeViewNode>, int, bool) {
             // A normally may not go into its own child, so a drop here proves that the hook
             // overrules the tree.
             ++calls;
             return true;
         },
         0, 1, 0, {"drop A 0 A1"}},
        {"no onto a stranger", [](std::shared_ptr<Widget>, std::shared_ptr<TreeViewNode>, int, bool) {
             ++calls;
             return false;
         },
         3, 4, 0, {}},
        {"no beside the parent", [](std::shared_ptr<Widget>, std::shared_ptr<TreeViewNode>, int, bool) {
             ++calls;
             return false;
         },
         1, 0, 1, {}},
    };
    for (const auto& c : cases)
    {
        Family(TREEVIEW_DRAGINSERT);
        tree->SetDropCallback(c.hook);
        calls = 0;
        Took();
        Drag(c.from, c.offset ? EdgeY(c.row, c.offset) : RowY(c.row));
        // Checked before the release: the hook is already asked while the pointer moves.
        EXPECT_GT(calls, 0) << c.what;
        Release(100, c.offset ? EdgeY(c.row, c.offset) : RowY(c.row));
        EXPECT_EQ(Drops(), c.drop) << c.what;
        // Each case builds a new tree at the same place, so the old one must leave the root or it
        // would still be there to take the mouse.
        ui->root->kids.clear();
    }
    // Without the hook the tree's own rule holds again, and beside the parent the insertion goes through.
    Family(TREEVIEW_DRAGINSERT);
    tree->SetDropCallback(nullptr);
    Took();
    // The upper edge of A is an insertion before it, so A1 would become child 0 of the root, whose
    // text is empty.
    Drag(1, EdgeY(0, 1));
    Release(100, EdgeY(0, 1));
    EXPECT_EQ(Drops(), Lines{"drop A1 0 "});
}

TEST_F(TreeViewDrag, EscapeCancelsTheDrag)
{
    Family(0);
    Drag(3, RowY(4));
    ASSERT_FALSE(tree->blocks[3].hidden);
    Tap(KEY_ESCAPE);
    EXPECT_TRUE(tree->blocks[3].hidden);
    EXPECT_EQ(tree->cursor, CURSOR_DEFAULT);
    EXPECT_FALSE(tree->expandTimer);
    Took();
    // The button has been down all the time, so this is a real release that finds no drag to
    // finish.
    Release(100, RowY(4));
    EXPECT_EQ(Drops(), Lines{});
}

TEST_F(TreeViewDrag, LeavingTheTreeHidesTheFeedbackButKeepsTheDrag)
{
    Family(0);
    Drag(3, RowY(4));
    // The tree is 200 pixels wide, so x = 250 is outside it.
    Move(250, 50);
    EXPECT_TRUE(tree->blocks[3].hidden);
    EXPECT_FALSE(tree->dragNode.expired());
    // The first move back is the entering; the next one shows the feedback again.
    Move(101, RowY(4));
    Move(100, RowY(4));
    EXPECT_FALSE(tree->blocks[3].hidden);
    Took();
    Release(100, RowY(4));
    EXPECT_EQ(Drops(), Lines{"drop B 0 C"});
}

TEST_F(TreeViewDrag, NodesThatLeaveTheTreeDuringADragAreNotDropped)
{
    const struct
    {
        const char* what;
        const char* removed;
    } cases[] = {{"the dragged node", "B"}, {"the target", "C"}, {"the target's parent of an insertion", "A"}};
    for (const auto& c : cases)
    {
        Family(TREEVIEW_DRAGINSERT);
        // For A, the drag takes C to the upper edge of A2, which makes A the target as the parent
        // of the insertion. The other cases drag B onto C.
        const bool insertion = std::string(c.removed) == "A";
        Drag(insertion ? 4 : 3, insertion ? EdgeY(2, 1) : RowY(4));
        ASSERT_FALSE(tree->dropTarget.expired()) << c.what;
        // This pointer keeps the removed node alive, so the tree cannot rely on its weak pointers
        // having expired and has to notice that the node is no longer part of it.
        const auto held = N(c.removed);
        held->SetParent(nullptr);
        Took();
        Release(100, insertion ? EdgeY(2, 1) : RowY(4));
        EXPECT_EQ(Drops(), Lines{}) << c.what;
        ui->root->kids.clear();
    }
}

TEST_F(TreeViewDrag, FiltersAndUndraggableNodesStartNoDrag)
{
    Family(0);
    N("B")->SetDraggable(false);
    Drag(3, RowY(4));
    // An undraggable node is turned away at the start, so the release has nothing to report.
    EXPECT_TRUE(tree->dragNode.expired());
    Release(100, RowY(4));
    tree->SetFilter(WString("C"));
    Paint();
    Drag(0, RowY(1));
    Took();
    Release(100, RowY(1));
    EXPECT_EQ(Drops(), Lines{});
}

TEST_F(TreeViewDrag, AHighlightForADragFromOutsideDropsAPlaceholder)
{
    Family(0);
    tree->SetDropHighlight(N("C"));
    EXPECT_FALSE(tree->blocks[3].hidden);
    EXPECT_EQ(tree->blocks[3].position, iVec2(1, 4 * rh));
    EXPECT_EQ(tree->cursor, CURSOR_DRAG);
    ASSERT_TRUE(tree->expandTimer) << "C is closed and has a child";
    const auto placeholder = tree->dragNode.lock();
    // Held as a strong pointer, so the comparison below cannot be fooled by a new placeholder at a
    // reused address.
    ASSERT_TRUE(placeholder);
    tree->SetDropHighlight(N("C"));
    EXPECT_EQ(tree->dragNode.lock(), placeholder) << "the same target changes nothing";
    Took();
    // No button was pressed through the window, so the release goes straight to the tree.
    tree->MouseUp(MOUSE_LEFT, 100, RowY(4));
    // The placeholder has no text, hence the two blanks before the index.
    EXPECT_EQ(Drops(), Lines{"drop  0 C"});

    tree->SetDropHighlight(N("B"));
    tree->SetDropHighlight(nullptr);
    EXPECT_TRUE(tree->blocks[3].hidden);
    EXPECT_TRUE(tree->dragNode.expired());
    EXPECT_EQ(tree->cursor, CURSOR_DEFAULT);
}

TEST_F(TreeViewDrag, ARunningDragDoesNotKeepATreeAlive)
{
    Family(0);
    Drag(3, RowY(4));
    ASSERT_TRUE(tree->expandTimer);
    const std::weak_ptr<TreeView> weak = tree;
    // The test keeps the timer alive beyond the tree, so that the last tick can still be sent
    // after the tree is gone.
    const auto timer = tree->expandTimer;
    // From here each owner lets go in turn: the root, the test's own pointers and the recorded and
    // queued events. If the tree survives that, the drag or its timer is holding it.
    ui->root->kids.clear();
    tree.reset();
    nodes.clear();
    // Events that name the tree hold it until they are taken.
    events->events.clear();
    FlushEvents();
    EXPECT_TRUE(weak.expired());
    Tick(timer);
}
