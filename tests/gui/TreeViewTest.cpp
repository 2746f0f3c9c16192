// Tree views on a real interface: the rows their nodes make, scroll bars, filters, images and check boxes, sorting,
// moving and removing nodes, and the Lua binding.

#include "TreeViewFixture.h"

#include "core/Timer.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"
#include "scripting/LuaState.h"
#include "scripting/sol/sol.h"

using namespace Vornek;
using namespace Vornek::Tests;

namespace
{
    // Most tests read the tree's block list, which has a fixed order. Blocks 0 to 4 belong to the
    // tree itself: 0 is the ground and 2 the bar behind a single selected row. Rows start at 5
    // with four blocks apiece: highlight, text, arrow, image. Check boxes add three more: box,
    // mark, frame. The border comes last, with the corner between two scroll bars just before it.
    class TreeViewLayout : public TreeViewFixture
    {
    protected:
        // A: A1 (A1a), A2; B
        void Family()
        {
            // Parents are added before their children because N() looks a node up by its text.
            // Make() must have run first, and no branch is expanded here.
            Add("A");
            Add("A1", N("A"));
            Add("A1a", N("A1"));
            Add("A2", N("A"));
            Add("B");
        }

        // Packing position and size into one vector lets a single comparison check all four
        // numbers.
        static iVec4 Shape(const WidgetBlock& b) { return iVec4(b.position.x, b.position.y, b.size.x, b.size.y); }

        int TextWidth(const std::string& text) const
        {
            // The interface's own measurement is used, so the expected widths do not depend on a
            // particular font's numbers.
            return ui->GetTextWidth(nullptr, 1.0f, WString(text), 0);
        }
    };
}

TEST_F(TreeViewLayout, RowHeightIsSevenQuartersOfTheTextHeight)
{
    Make();
    // The product is cut to a whole number: a text height of 16 gives 28, and 17 gives 29.75, so
    // 29.
    EXPECT_EQ(rh, int(float(ui->GetTextHeight(nullptr, 1.0f, 0)) * 1.75f));
    // A font without height gives rows of one pixel, which would let many of the layout checks
    // pass without meaning; this rules that out for the fixture.
    EXPECT_GT(rh, 10);
}

TEST_F(TreeViewLayout, AnEmptyTreeShowsOnlyItsGroundAndBorder)
{
    Make();
    Paint();
    // Five blocks of the tree's own plus the border, and none for rows.
    ASSERT_EQ(tree->blocks.size(), 6u);
    EXPECT_FALSE(tree->blocks[0].hidden);
    EXPECT_EQ(tree->blocks[0].color, tree->color[WIDGETCOLOR_SUNKEN]);
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(tree->blocks[size_t(i)].hidden) << i;
    EXPECT_FALSE(tree->blocks.back().hidden);
    EXPECT_TRUE(tree->blocks.back().wireframe);
    EXPECT_EQ(Shape(tree->blocks.back()), iVec4(0, 0, 200, 150));
    EXPECT_TRUE(tree->horizontalScrollbar->hidden);
    EXPECT_TRUE(tree->verticalScrollbar->hidden);
    EXPECT_EQ(iVec2(tree->scrollX, tree->scrollY), iVec2(0, 0));
    EXPECT_FALSE(tree->layoutDirty);
}

TEST_F(TreeViewLayout, RowsAreIndentedByDepthAndOnlyExpandedBranchesShow)
{
    Make();
    Family();
    Paint();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B"})) << "a new node is collapsed";
    N("A")->Expand();
    // Expanding just marks the layout as stale. The rows and blocks change at the next paint.
    EXPECT_TRUE(tree->layoutDirty);
    Paint();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "A1", "A2", "B"}));
    // A1 has an arrow although it is collapsed, because it has the child A1a; A2 and B have no
    // children and so no arrow.
    const struct
    {
        const char* text;
        int row, level;
        bool arrow;
    } rows[] = {{"A", 0, 0, true}, {"A1", 1, 1, true}, {"A2", 2, 1, false}, {"B", 3, 0, false}};
    for (const auto& r : rows)
    {
        const auto node = N(r.text);
        EXPECT_EQ(node->row, r.row) << r.text;
        EXPECT_EQ(node->level, r.level) << r.text;
        // A row's first block follows from its number: A2 on row 2 starts at 5 + 4 * 2 = 13.
        EXPECT_EQ(node->firstBlock, 5 + 4 * r.row) << r.text;
        const auto& text = RowBlock(r.text, 1);
        EXPECT_EQ(text.text, WString(r.text));
        // The text starts after the indentation and the arrow's cell. With a row height of 28, A's
        // text is at x = 14 + 14 = 28 and A1's at 12 + 14 + 14 = 40.
        EXPECT_EQ(Shape(text), iVec4(12 * r.level + 14 + rh / 2, rh * r.row, TextWidth(r.text), rh)) << r.text;
        EXPECT_EQ(text.color, node->color[WIDGETCOLOR_FOREGROUND]);
        const auto& arrow = RowBlock(r.text, 2);
        EXPECT_EQ(arrow.hidden, !r.arrow) << r.text;
        if (r.arrow)
        {
            EXPECT_EQ(arrow.icon, node->expanded ? ui->treeexpanded : ui->treecollapsed) << r.text;
            // The arrow is centred in a square as wide as the row is high, which starts 2 pixels
            // after the indentation.
            EXPECT_EQ(arrow.position, iVec2(12 * r.level + 2 + (rh - arrow.size.x) / 2,
                                            rh * r.row + (rh - arrow.size.y) / 2));
        }
        EXPECT_TRUE(RowBlock(r.text, 0).hidden);
        EXPECT_TRUE(RowBlock(r.text, 3).hidden) << "no image";
    }
    EXPECT_EQ(N("A1a")->row, -1) << "never shown";
    // The row that reaches furthest right sets the content width. Here that is a child of A, since
    // the level adds 12 pixels; A1 can stand for both children as long as the digits are equally
    // wide.
    EXPECT_EQ(tree->contentWidth, 12 + 14 + rh / 2 + TextWidth("A1"));
}

TEST_F(TreeViewLayout, ScrollBarsShowForWhatDoesNotFit)
{
    // Five rows fit the height exactly, but not the height less a bar.
    const int row = int(float(ui->GetTextHeight(nullptr, 1.0f, 0)) * 1.75f);
    // The 2 spare pixels are less than a row: with rows of 28 the height is 142, and 142 / 28
    // still gives 5.
    const int width = 200, height = 5 * row + 2;
    const int t = Interface::scrollbarsize;
    // The fourth case rests on this: a horizontal bar takes enough height that five rows no longer
    // fit, so one bar brings on the other.
    ASSERT_GT(5 * row, height - t);
    const std::string wide(60, 'W');
    const struct
    {
        const char* name;
        int rows;
        bool wide;
        bool across, down;
    } cases[] = {
        {"rows that fit", 5, false, false, false},
        {"too many rows", 20, false, false, true},
        {"one wide row", 1, true, true, false},
        {"a wide row leaves too little height", 5, true, true, true},
        {"many rows and a wide one", 20, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Make(TREEVIEW_DEFAULT, width, height);
        // Just the first row carries the wide text, so the number of rows and the width can be
        // varied independently.
        for (int i = 0; i < c.rows; ++i)
            tree->root->AddNode(WString(i == 0 && c.wide ? wide : "row " + std::to_string(i)));
        Paint();
        EXPECT_EQ(!tree->horizontalScrollbar->hidden, c.across);
        EXPECT_EQ(!tree->verticalScrollbar->hidden, c.down);
        const bool corner = c.across && c.down;
        // The square between two bars is the last block but one. Without both bars that place
        // holds some other block, so colour and shape are tested together and must not both match.
        const auto& before = tree->blocks[tree->blocks.size() - 2];
        EXPECT_EQ(corner, before.color == tree->color[WIDGETCOLOR_BACKGROUND] &&
                              Shape(before) == iVec4(width - t, height - t, t, t));
        if (c.down)
        {
            const int available = c.across ? height - t : height;
            // The vertical bar counts whole rows: 142 pixels of 28-pixel rows are 5, and any
            // partly shown row is left out.
            EXPECT_EQ(tree->verticalScrollbar->GetRange().x, available / rh);
            EXPECT_EQ(tree->verticalScrollbar->GetRange().y, c.rows);
            EXPECT_EQ(Rect(*tree->verticalScrollbar), iVec4(width - t, 0, t, c.across ? height - t : height));
        }
        if (c.across)
        {
            // The horizontal bar counts pixels, not rows, so its upper range is the content width
            // itself.
            EXPECT_EQ(tree->horizontalScrollbar->GetRange().y, tree->contentWidth);
            EXPECT_EQ(Rect(*tree->horizontalScrollbar), iVec4(0, height - t, c.down ? width - t : width, t));
        }
        // The ground stops at the bars.
        EXPECT_EQ(tree->blocks[0].size, iVec2(c.down ? width - t + 1 : width, c.across ? height - t + 1 : height));
        // Bars that were shown must also go away again once the rows are gone.
        tree->root->ClearNodes();
        Paint();
        EXPECT_TRUE(tree->horizontalScrollbar->hidden);
        EXPECT_TRUE(tree->verticalScrollbar->hidden);
        // Removes this case's tree from the interface before the next pass makes its own.
        ui->root->kids.clear();
    }
}

TEST_F(TreeViewLayout, ScrolledRowsAboveTheViewGetNoBlocksAndTheSelectionBarFollowsItsRow)
{
    Make();
    for (int i = 0; i < 30; ++i)
        Add("n" + std::to_string(i));
    // n1 is on row 1, so the selection bar is expected one row height down.
    tree->SelectNode(N("n1"));
    Paint();
    EXPECT_FALSE(tree->blocks[2].hidden);
    EXPECT_EQ(tree->blocks[2].position.y, rh);
    EXPECT_EQ(RowBlock("n1", 1).color, N("n1")->color[WIDGETCOLOR_SELECTEDTEXT]);

    tree->verticalScrollbar->SetValue(10);
    EmitEvent(EVENT_WIDGETACTION, tree->verticalScrollbar, 10);
    Paint();
    EXPECT_EQ(tree->scrollY, 10 * rh);
    EXPECT_TRUE(tree->blocks[2].hidden) << "its row is out of view";
    EXPECT_EQ(N("n1")->firstBlock, -1) << "no blocks above the view";
    // n9 ends at 10 * rh, exactly the scroll offset, so it still gets blocks although none of it
    // can be seen. This is why n10, the first visible row, is not at block 5.
    EXPECT_EQ(N("n9")->firstBlock, 5) << "the row whose bottom edge meets the view comes first";
    const auto& first = RowBlock("n10", 1);
    EXPECT_FALSE(first.hidden);
    EXPECT_EQ(first.position.y, 0) << "moved up by the scroll offset";
    // Whole rows in the height plus two for those cut at the edges. With rows of 28 that is 150 /
    // 28 + 2 = 7, a limit of 5 + 28 + 2 = 35 blocks, where thirty full rows would need 120 for
    // themselves.
    const int inView = 150 / rh + 2;
    EXPECT_LE(tree->blocks.size(), size_t(5 + 4 * inView + 2)) << "blocks for the rows on screen only";

    tree->SelectNode(N("n11"));
    Paint();
    EXPECT_FALSE(tree->blocks[2].hidden);
    // n11 is one row below the scroll position of 10, and selecting it does not scroll because it
    // is already in view.
    EXPECT_EQ(tree->blocks[2].position.y, rh);
}

TEST_F(TreeViewLayout, AFilterShowsMatchingNodesFlatWhereverTheyAre)
{
    Make();
    Family();
    Add("B1", N("B"));
    Paint();
    // A2 and both top-level nodes lack the "1", so A1 and B1 appear without their parents, in tree
    // order.
    tree->SetFilter(WString("1"));
    Paint();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A1", "A1a", "B1"})) << "collapsed branches are searched";
    for (const char* text : {"A1", "A1a", "B1"})
    {
        // Filtered rows have no indentation and no space for an arrow, so A1a starts as far left
        // as A1.
        EXPECT_EQ(RowBlock(text, 1).position.x, 2) << text;
        EXPECT_TRUE(RowBlock(text, 2).hidden) << text;
    }
    tree->SetFilter(WString("a"));
    Paint();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A1a"})) << "case-sensitive";
    tree->SetFilter(WString());
    Paint();
    // A and B are still collapsed: searching their branches did not expand them.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(TreeViewLayout, ImagesAndCheckBoxesPushTheTextRight)
{
    const auto icon = ui->arrowright;
    for (const int style : {TREEVIEW_DEFAULT, TREEVIEW_CHECKBOXES})
    {
        SCOPED_TRACE(style);
        Make(style);
        // Check boxes bring three extra blocks per row, so the second row starts at 12 instead of
        // 9.
        const int b = style ? 7 : 4;
        const auto node = std::static_pointer_cast<TreeViewNode>(tree->root->AddNode(WString("Pic"), icon));
        // The node is entered by hand so that N() and RowBlock() can find it, as it was not made
        // through Add().
        nodes["Pic"] = node;
        ASSERT_TRUE(node->pixmap);
        Add("Plain");
        Paint();
        EXPECT_EQ(N("Plain")->firstBlock, 5 + b);
        const int box = style ? 16 : 0;
        const auto& image = RowBlock("Pic", 3);
        ASSERT_FALSE(image.hidden);
        EXPECT_EQ(image.size, node->pixmap->size);
        EXPECT_EQ(image.position.x, 22 + (rh - image.size.x) / 2 + box);
        // With rows of 28 and an image 16 wide, the text starts at 14 + 14 + 16 + 4 = 48, or 64
        // with a check box. A row without an image leaves no gap for one: "Plain" starts at 28 or
        // 44.
        EXPECT_EQ(RowBlock("Pic", 1).position.x, 14 + rh / 2 + image.size.x + 4 + box);
        EXPECT_EQ(RowBlock("Plain", 1).position.x, 14 + rh / 2 + box);
        if (style)
        {
            // "Plain" is row 1 and the box is centred in its row: with rows of 28 it is at x = 22
            // + 8 = 30 and y = 28 + 8 = 36.
            EXPECT_EQ(Shape(RowBlock("Plain", 4)), iVec4(22 + (rh - 12) / 2, rh + (rh - 12) / 2, 12, 12));
            EXPECT_TRUE(RowBlock("Plain", 5).hidden) << "unchecked";
            EXPECT_TRUE(RowBlock("Plain", 6).wireframe);
        }
        ui->root->kids.clear();
    }
}

TEST_F(TreeViewLayout, CheckStatesShowAsTheCheckMark)
{
    Make(TREEVIEW_CHECKBOXES);
    Add("C");
    Paint();
    const auto node = N("C");
    const Vec4 ink = node->color[WIDGETCOLOR_SELECTEDTEXT];
    const Vec4 plain = node->color[WIDGETCOLOR_FOREGROUND];
    // The order matters: each case differs from the state before it, since setting the same state
    // again would leave the layout untouched. That is why "selected" comes after "false".
    const struct
    {
        const char* how;
        std::function<void()> set;
        bool shown;
        Vec4 color;
    } cases[] = {
        {"true", [&] { node->SetState(true); }, true, ink},
        {"false", [&] { node->SetState(false); }, false, ink},
        {"selected", [&] { node->SetState(WidgetState(WIDGETSTATE_SELECTED)); }, true, ink},
        {"indeterminate", [&] { node->SetState(WidgetState(WIDGETSTATE_INDETERMINATE)); }, true,
         Vec4(plain.x, plain.y, plain.z, plain.w * 0.5f)},
    };
    for (const auto& c : cases)
    {
        c.set();
        EXPECT_TRUE(tree->layoutDirty) << c.how;
        Paint();
        const auto& mark = RowBlock("C", 5);
        EXPECT_EQ(!mark.hidden, c.shown) << c.how;
        if (c.shown)
        {
            // The indeterminate mark uses the normal text colour at half its opacity, which sets
            // it apart from a full check.
            EXPECT_EQ(mark.color, c.color) << c.how;
            EXPECT_EQ(mark.icon, ui->checkicon);
        }
    }
    node->SetState(WidgetState(WIDGETSTATE_INDETERMINATE));
    EXPECT_FALSE(tree->layoutDirty) << "the same state again changes nothing";
}

TEST_F(TreeViewLayout, ANewTextIsMeasuredAgainAndTheScrollBarFollows)
{
    Make();
    Add("short");
    Paint();
    EXPECT_TRUE(tree->horizontalScrollbar->hidden);
    N("short")->SetText(WString(std::string(60, 'W')));
    // Zero means "not measured yet": a new text drops the stored width, and the next paint
    // measures it.
    EXPECT_EQ(N("short")->textWidth, 0);
    Paint();
    EXPECT_EQ(tree->contentWidth, 14 + rh / 2 + TextWidth(std::string(60, 'W')));
    EXPECT_FALSE(tree->horizontalScrollbar->hidden);
    N("short")->SetText(WString("short"));
    Paint();
    EXPECT_TRUE(tree->horizontalScrollbar->hidden);
}

TEST_F(TreeViewLayout, RowsOutOfViewAreMeasuredOnceForTheContentWidth)
{
    Make();
    // Number 35 is far below the rows that fit in the view, so its width cannot come from drawing
    // it.
    for (int i = 0; i < 40; ++i)
        Add(i == 35 ? std::string(60, 'W') : "n" + std::to_string(i));
    Paint();
    EXPECT_EQ(N(std::string(60, 'W'))->textWidth, TextWidth(std::string(60, 'W')));
    // A row that is not shown gets an estimate that differs from the drawn layout: with a row
    // height of 28 it adds 28 + 4 = 32 to the text, where a drawn row adds 14 + 14 = 28.
    EXPECT_EQ(tree->contentWidth, rh * 0 + rh + 4 + TextWidth(std::string(60, 'W')))
        << "an unshown row counts as indentation, row height, 4 and its text";
    EXPECT_FALSE(tree->horizontalScrollbar->hidden);
}

TEST_F(TreeViewLayout, SortedTreesOrderChildrenByLowerCasedTextThenByText)
{
    Make(TREEVIEW_SORT);
    for (const char* text : {"b", "A", "a"})
        Add(text);
    Paint();
    // "A" and "a" are equal in lower case, so the text itself decides and the capital comes first.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "a", "b"}));
    Add("c");
    Add("0", N("c"));
    N("0")->SetParent(tree->root);
    // The new text is set after the move, because the move sorts and would have carried "z" to the
    // end.
    N("b")->SetText(WString("z"));
    N("c")->Expand();
    Paint();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0", "A", "a", "z", "c"}))
        << "a move sorts, a new text does not";
    Add("m");
    Paint();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"0", "A", "a", "c", "m", "z"})) << "the next addition sorts them all";
}

TEST_F(TreeViewLayout, ExpandAndCollapseLayOutAgainOnlyWhenTheyChangeRows)
{
    Make();
    Family();
    Paint();
    // The steps follow on from each other, and the paint after each one clears the stale mark so
    // that the next result is its own. The "expanded" column is about A throughout, even where B
    // is changed.
    const struct
    {
        const char* what;
        std::function<void()> change;
        bool expanded, dirty;
    } steps[] = {
        {"collapse a collapsed node", [&] { N("A")->Collapse(); }, false, false},
        {"expand", [&] { N("A")->Expand(); }, true, true},
        {"expand again", [&] { N("A")->Expand(); }, true, false},
        {"toggle", [&] { N("A")->Toggle(); }, false, true},
        {"expand a leaf", [&] { N("B")->Expand(); }, false, false},
    };
    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ(tree->layoutDirty, step.dirty) << step.what;
        EXPECT_EQ(N("A")->expanded, step.expanded) << step.what;
        Paint();
    }
    EXPECT_TRUE(N("B")->expanded) << "the leaf's flag flips";
    // A node without children does not count as collapsed, whatever its flag says.
    EXPECT_FALSE(N("B")->Collapsed());
}

TEST_F(TreeViewLayout, NodesMoveOnlyWhereTheTreeStaysATree)
{
    Make();
    Family();
    N("A")->Expand();
    const auto kidsOf = [&](const std::string& text) {
        std::vector<std::string> texts;
        for (const auto& kid : N(text)->kids)
            texts.push_back(TextOf(kid));
        return texts;
    };
    // Going under its own grandchild, its child or itself would cut A off from the root in a loop,
    // so these moves are ignored.
    for (const char* to : {"A1a", "A1", "A"})
        N("A")->SetParent(N(to));
    N("A1")->SetParent(N("A"));
    EXPECT_EQ(kidsOf("A"), (std::vector<std::string>{"A1", "A2"})) << "own subtree, itself, current parent";
    N("A1")->SetParent(N("B"));
    EXPECT_EQ(kidsOf("B"), (std::vector<std::string>{"A1"}));
    EXPECT_EQ(kidsOf("A1"), (std::vector<std::string>{"A1a"})) << "children move along";
    // Index 0 puts A1 back in front of A2; the order of the children is part of the check.
    N("A1")->SetParent(N("A"), 0);
    EXPECT_EQ(kidsOf("A"), (std::vector<std::string>{"A1", "A2"}));
    N("A")->SetParent(nullptr);
    // B alone is left, since A took its whole branch along.
    EXPECT_EQ(tree->root->kids.size(), 1u);
    tree->root->SetParent(N("B"));
    EXPECT_EQ(kidsOf("B"), std::vector<std::string>{}) << "the root stays the root";

    // A has been detached by now, but its branch is intact, so these answers come from how the
    // nodes lie to each other. A1 may not go to A because A is already its parent.
    const struct
    {
        const char* node;
        const char* target;
        bool can;
    } moves[] = {{"A", "A1a", false}, {"A", "A", false}, {"A1", "A", false}, {"A1", "A2", true}, {"A1a", "B", true}};
    for (const auto& m : moves)
        EXPECT_EQ(N(m.node)->CanMoveTo(N(m.target)), m.can) << m.node << " to " << m.target;
    EXPECT_TRUE(N("A")->CanMoveTo(nullptr));
}

TEST_F(TreeViewLayout, RevealedAsksEveryAncestor)
{
    Make();
    Family();
    // A1a's own parent is open here, so the first check fails on A alone.
    N("A1")->Expand();
    EXPECT_FALSE(N("A1a")->Revealed()) << "grandparent collapsed";
    N("A")->Expand();
    EXPECT_TRUE(N("A1a")->Revealed());
    EXPECT_TRUE(N("A")->Revealed());
}

TEST_F(TreeViewLayout, NodesThatLeaveTheTreeLeaveItsSelection)
{
    Make(TREEVIEW_MULTISELECT);
    Family();
    // The last column tells whether A1 itself loses its parent. In the last two cases A leaves and
    // A1 stays under it, yet both nodes below A must still be deselected.
    const struct
    {
        const char* how;
        std::function<void()> remove;
        bool orphan;
    } removals[] = {
        {"detached", [&] { N("A1")->SetParent(nullptr); }, true},
        {"detached at an index form", [&] { N("A1")->SetParent(nullptr, 0); }, true},
        {"parent cleared", [&] { N("A")->ClearNodes(); }, true},
        {"ancestor detached", [&] { N("A")->SetParent(nullptr); }, false},
        {"moved to a panel", [&] { N("A")->SetParent(ui->root); }, false},
    };
    for (const auto& r : removals)
    {
        SCOPED_TRACE(r.how);
        tree->root->ClearNodes();
        // Keeps just the first child, the tree, so that a node moved onto the root panel cannot
        // carry over into another case.
        ui->root->kids.resize(1);
        Family();
        tree->SelectNode(N("A1"));
        tree->SelectNode(N("A1a"));
        // B stays in the tree in all the cases, so its selection has to survive the removal of the
        // others.
        tree->SelectNode(N("B"));
        r.remove();
        EXPECT_EQ(Selected(), std::vector<std::string>{"B"});
        EXPECT_FALSE(N("A1")->selected);
        EXPECT_FALSE(N("A1a")->selected);
        EXPECT_THROW(tree->SelectNode(N("A1")), std::runtime_error) << "not in the tree any more";
        EXPECT_EQ(N("A1")->GetParent() == nullptr, r.orphan);
    }
}

TEST_F(TreeViewLayout, ANodeMovedToAnotherTreeBelongsToIt)
{
    Make();
    const auto first = tree;
    Add("X");
    tree->SelectNode(N("X"));
    const auto second = CreateTreeView(10, 170, 100, 20, ui->root);
    const auto host = std::static_pointer_cast<TreeViewNode>(second->root->AddNode(WString("host")));
    host->Expand();
    // X was selected in the first tree. The move must take it out of that selection, and from here
    // on the second tree alone accepts it.
    N("X")->SetParent(host);
    EXPECT_EQ(N("X")->GetTreeView(), second);
    EXPECT_TRUE(first->GetSelectedNodes().empty());
    second->SelectNode(N("X"));
    EXPECT_EQ(second->GetSelectedNode(), N("X"));
    EXPECT_THROW(first->SelectNode(N("X")), std::runtime_error);
}

TEST_F(TreeViewLayout, ShrinkingTheRowsWhileScrolledKeepsRowsInView)
{
    Make();
    for (int i = 0; i < 50; ++i)
        Add(i % 10 == 0 ? "match" + std::to_string(i) : "n" + std::to_string(i));
    Paint();
    // Forty rows down, the old offset lies far below the five rows the filter leaves. If it were
    // kept, all of them would be above the view.
    tree->verticalScrollbar->SetValue(40);
    EmitEvent(EVENT_WIDGETACTION, tree->verticalScrollbar, 40);
    Paint();
    ASSERT_EQ(tree->scrollY, 40 * rh);
    tree->SetFilter(WString("match"));
    Paint();
    EXPECT_EQ(tree->scrollY, 0);
    for (const char* text : {"match0", "match40"})
        EXPECT_FALSE(RowBlock(text, 1).hidden) << text;
    EXPECT_EQ(RowBlock("match0", 1).position.y, 0);
}

TEST_F(TreeViewLayout, ATreeWhoseFontHasNoHeightStillWorks)
{
    // An interface on neither a window nor a world measures no text at all.
    const auto bare = std::make_shared<Interface>();
    // Without a parent no probe can be made this way, so the top widget is initialized directly
    // with the bare interface.
    const auto holder = CreateProbe(0, 0, 100, 100, nullptr);
    ASSERT_FALSE(holder) << "a probe needs a parent";
    auto top = std::make_shared<ProbeWidget>();
    ASSERT_TRUE(top->Initialize(WString(), 0, 0, 100, 100, bare, 0));
    const auto lonely = CreateTreeView(0, 0, 100, 100, top);
    ASSERT_TRUE(lonely);
    // Seven quarters of a zero text height would be zero. The row height is a divisor, for
    // instance in the vertical bar's range, so it must not fall below 1.
    EXPECT_EQ(lonely->GetRowHeight(), 1);
    // With rows of one pixel, 300 nodes are three times the tree's height, so scrolling is
    // involved too.
    for (int i = 0; i < 300; ++i)
        lonely->root->AddNode(WString("n"));
    // There is no window to paint, so the tree is drawn and given its input by direct calls.
    lonely->Draw(0, 0, 100, 100);
    EXPECT_EQ(lonely->rowCount, 300);
    EXPECT_TRUE(lonely->GetNodeAtPoint(0, 50));
    lonely->MouseDown(MOUSE_LEFT, 5, 50);
    lonely->KeyDown(KEY_DOWN);
    EXPECT_EQ(lonely->GetSelectedNodes().size(), 1u);
}

TEST_F(TreeViewLayout, RescalingMeasuresTextsAgain)
{
    Make();
    Add("scaled");
    Paint();
    const int before = N("scaled")->textWidth;
    ASSERT_GT(before, 0);
    // The stored widths belong to the old scale and must be dropped; otherwise the text would keep
    // the width measured before.
    ui->SetScale(2.0f);
    Paint();
    EXPECT_GT(N("scaled")->textWidth, before);
}

TEST_F(TreeViewLayout, ScriptsBuildAndDriveATree)
{
    sol::state* lua = Core::CreateLuaState();
    ASSERT_NE(lua, nullptr);
    (*lua)["parent"] = std::static_pointer_cast<Widget>(ui->root);
    std::string error;
    {
        // The result refers to the Lua state, so it is confined to this block and gone before that
        // state is closed below; the error text is copied out. In the script the style sorts,
        // which is why a, added after b, is kids[1], the first place in Lua. The last lines use a
        // tree built without a parent or an interface.
        const auto result = lua->script(R"(
        assert(TREEVIEW_DEFAULT == 0 and TREEVIEW_MULTISELECT == 1 and TREEVIEW_DRAGANDDROP == 2)
        assert(TREEVIEW_SORT == 4 and TREEVIEW_DRAGINSERT == 8 and TREEVIEW_CHECKBOXES == nil)
        local tree = CreateTreeView(0, 0, 200, 100, parent, TREEVIEW_SORT)
        assert(tree.style == 4 and CreateTreeView(0, 0, 10, 10, parent).style == 0)
        local b = tree.root:AddNode("b")
        local a = tree.root:AddNode("a")
        local a1 = a:AddNode("a1")
        assert(tree.root.kids[1] == a and a:GetParent() == tree.root and a.kids[1] == a1)
        assert(a:Collapsed())
        tree:SelectNode(a1)
        assert(not a:Collapsed() and tree:GetSelectedNode() == a1)
        a:Collapse()
        assert(a:Collapsed())
        tree:SelectNode(nil)
        assert(tree:GetSelectedNode() == nil)
        a1:SetText("x")
        a1:SetState(true)
        a1:SetParent(b)
        assert(b.kids[1] == a1)
        local bare = TreeViewClass.new()
        bare.root:AddNode("z")
        bare:SelectNode(nil)
        return true
    )");
        if (!result.valid())
            error = result.get<std::string>();
    }
    EXPECT_EQ(error, "");
    // A new state closes this one, which lets go of every widget the script held.
    Core::CreateLuaState();
}
