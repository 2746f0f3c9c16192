/*
 * Runs dragging inside the tree, from the first pointer move to the drop event. MouseMove works
 * out the feedback afresh on every move: it finds the row under the pointer, lets CanDrop judge
 * and adjust the position, and has PlaceDropFeedback store dropTarget and dropIndex and place
 * blocks 3 and 4. MouseUp reads those two fields and sends EVENT_WIDGETDROP; it does not move the
 * node itself. Two timers cover a resting pointer, one scrolling near the top or bottom edge and
 * one opening a collapsed target. The dragged node and the target are held weakly, so they are
 * locked again at each use.
 */
#include "gui/TreeView.h"

#include "core/Events.h"
#include "core/Timer.h"
#include "gui/Interface.h"
#include "gui/Slider.h"
#include "gui/TreeViewNode.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        constexpr int AutoScrollPeriod = 100;
        constexpr int HoverExpandDelay = 500;
        // How close to a row's edge the pointer must be for an insertion, in pixels.
        constexpr int InsertMargin = 6;

        // Stands for whatever is dragged when a drag that started outside the tree shows its feedback here.
        std::shared_ptr<TreeViewNode>& Placeholder()
        {
            // The tree keeps only a weak reference in dragNode, so this static is what keeps the
            // node alive between calls. It is shared by all trees, and SetDropHighlight puts a new
            // node here for each new target.
            static std::shared_ptr<TreeViewNode> placeholder;
            return placeholder;
        }
    }

    // The listener of the drag timers. It holds its tree weakly, so a running timer never keeps a tree alive, and it
    // consumes every tick of its timer.
    class TreeViewTimerListener : public Object
    {
    public:
        explicit TreeViewTimerListener(std::weak_ptr<TreeView> tree) : tree(std::move(tree)) {}

        static bool OnTick(const Event& event, std::shared_ptr<Object> extra)
        {
            // The cast is valid because ListenTimer registers this function with a
            // TreeViewTimerListener as its extra object. If the tree is gone, lock() gives null
            // and the tick has no effect.
            const auto self = static_cast<TreeViewTimerListener*>(extra.get());
            if (const auto target = self->tree.lock())
                target->OnTimerTick(event.source.get());
            return false;
        }

    private:
        std::weak_ptr<TreeView> tree;
    };

    void TreeView::ListenTimer(const std::shared_ptr<Timer>& timer)
    {
        if (!timer)
            return;
        ListenEvent(EVENT_TIMERTICK, timer, &TreeViewTimerListener::OnTick,
                    std::make_shared<TreeViewTimerListener>(std::static_pointer_cast<TreeView>(SharedFromThis())));
    }

    // Timers are told apart by identity. MouseMove keeps replacing both, so a tick from a replaced
    // timer matches neither and is ignored. The null test matters because a cleared timer field
    // would otherwise equal a null source.
    bool TreeView::OnTimerTick(const Object* timer)
    {
        if (timer && timer == scrollTimer.get())
            AutoScrollStep();
        else if (timer && timer == expandTimer.get())
            ExpandTarget();
        else
            return false;
        return true;
    }

    void TreeView::AutoScrollStep()
    {
        if (scrollDirection == 0)
            return;
        // MouseMove sets 1 or -1, and the first tick makes it 2 or -2, the values the steps below
        // work with. Further ticks without a move leave it unchanged.
        if (scrollDirection == 1 || scrollDirection == -1)
            scrollDirection *= 2;
        const int rh = GetRowHeight();
        const int before = scrollY;
        // The lower limit is the same one MouseMove tests before it asks for scrolling. With 50
        // rows of 24 pixels in a tree 302 pixels high it is 1200 - 302 + 2 = 900, so a step from
        // 890 stops at 900 instead of 914.
        if (scrollDirection == 2)
            scrollY = std::min(scrollY + rh, rh * rowCount - size.y + 2);
        else
        {
            scrollY -= rh;
            if (scrollY < 1)
                scrollY = 0;
        }
        if (scrollY == before)
            return;
        // The bar counts in rows while scrollY counts in pixels, hence the division.
        if (verticalScrollbar)
            verticalScrollbar->SetValue(scrollY / rh);
        BeginUpdate();
        layoutDirty = true;
        // The target is taken as a drop onto the row while the tree scrolls under the pointer.
        const int kept = style;
        style &= ~TREEVIEW_DRAGINSERT;
        // Another row now lies under the resting pointer, so the move is replayed to find the new
        // target. The replay also replaces the scroll timer, or leaves it cleared once the end is
        // reached.
        MouseMove(lastMousePosition.x, lastMousePosition.y);
        style = kept;
        EndUpdate();
        Redraw();
    }

    void TreeView::ExpandTarget()
    {
        // Clearing the timer first makes this a single shot. Expand itself sends no event, so the
        // opening is reported here.
        expandTimer.reset();
        const auto target = dropTarget.lock();
        if (!target)
            return;
        target->Expand();
        Emit(EVENT_WIDGETOPEN, target);
    }

    // Clears the drag state only. The blocks and the cursor stay as they are, so callers that need
    // the feedback gone must also hide it.
    void TreeView::EndDrag()
    {
        dragNode.reset();
        dropTarget.reset();
        expandTimer.reset();
        scrollTimer.reset();
        dropIndex = 0;
        highlightRow = -1;
    }

    void TreeView::HideDropFeedback()
    {
        const bool shown = !blocks[3].hidden || !blocks[4].hidden;
        blocks[3].hidden = true;
        blocks[4].hidden = true;
        highlightRow = -1;
        if (shown)
            Redraw();
    }

    // --- The drop rule ---

    bool TreeView::CanDrop(std::shared_ptr<Widget> dragged, std::shared_ptr<TreeViewNode> target, int& position)
    {
        const auto node = std::dynamic_pointer_cast<TreeViewNode>(dragged);
        // A missing dragged widget goes through OwnDropRule and is refused there, while a widget
        // that is not a tree node is accepted by default. The hook, when set, receives this
        // verdict and its own answer is final.
        const bool allowed = !dragged || node ? OwnDropRule(node, target, position) : true;
        if (!dropCallback)
            return allowed;
        return dropCallback(dragged, target, position, allowed);
    }

    bool TreeView::OwnDropRule(const std::shared_ptr<TreeViewNode>& dragged, const std::shared_ptr<TreeViewNode>& target,
                               int& position) const
    {
        if (!dragged || !target)
            return false;
        const bool sameParent = target->GetParent() == dragged->GetParent();
        // Position -1 means before the target, 0 onto it and 1 after it. Each recursion passes 0,
        // which never recurses again, and the changed position reaches the caller through the
        // reference.
        switch (position)
        {
        case -1:
            // Just below the dragged node, "before its next sibling" would leave it where it is: onto it instead.
            if (target->row == dragged->row + 1 && sameParent)
            {
                position = 0;
                return OwnDropRule(dragged, target, position);
            }
            if (target == dragged)
                return false;
            // Among siblings an insertion only reorders, so it is allowed at once. CanMoveTo would
            // refuse nothing useful there, but elsewhere it keeps a node out of its own subtree.
            return sameParent || dragged->CanMoveTo(target);
        case 0:
            return target != dragged && dragged->CanMoveTo(target);
        case 1:
            // The mirror case: with the dragged node on row 5 and its sibling on row 4, "after row
            // 4" is where it already is.
            if (dragged->row == target->row + 1 && sameParent)
            {
                position = 0;
                return OwnDropRule(dragged, target, position);
            }
            if (target->kids.empty() || target->Collapsed())
                return sameParent || dragged->CanMoveTo(target);
            // After an open node with children the drop would land among its children: onto it instead.
            position = 0;
            return OwnDropRule(dragged, target, position);
        default:
            return false;
        }
    }

    void TreeView::SetDropCallback(TreeViewDropCallback callback)
    {
        dropCallback = callback;
    }

    // --- Pointer ---

    void TreeView::MouseMove(int x, int y)
    {
        lastMousePosition = iVec2(x, y);
        if (!(style & TREEVIEW_DRAGANDDROP) || filter.GetSize() > 0 || x < 0 || y < 0 || x >= size.x || y >= size.y)
            return;
        auto& highlight = blocks[3];
        auto& ring = blocks[4];
        const bool wasHidden = highlight.hidden;
        highlight.hidden = true;
        ring.hidden = true;
        MouseCursor cursor = CURSOR_DEFAULT;
        bool redraw = false;
        dropIndex = 0;
        dropTarget.reset();
        // Both timers start over with every move, so scrolling and opening happen only while the
        // pointer rests for a full period.
        expandTimer.reset();
        scrollTimer.reset();
        scrollDirection = 0;
        if (const auto dragged = dragNode.lock())
        {
            const int rh = GetRowHeight();
            const int edge = Round(float(rh) * Scale());
            if (y < edge && scrollY > 0)
                scrollDirection = -1;
            else if (size.y - y < edge && scrollY < rh * rowCount - size.y + 2)
                scrollDirection = 1;
            if (!scrollTimer && scrollDirection != 0)
            {
                scrollTimer = CreateTimer(AutoScrollPeriod);
                ListenTimer(scrollTimer);
            }
            const int row = RowAt(y + scrollY);
            if (const auto target = NodeOfRow(row))
            {
                int position = 0;
                if (style & TREEVIEW_DRAGINSERT)
                {
                    // With rows of 20 pixels, row 3 starts at 62 in content coordinates: 62 to 67
                    // means before, 68 to 76 onto and 77 to 81 after.
                    const int top = rh * row + 2, cy = y + scrollY;
                    if (cy - top < InsertMargin)
                        position = -1;
                    if (top + rh - cy < InsertMargin)
                        position = 1;
                    if (target == dragged)
                        position = 0;
                }
                const bool allowed = CanDrop(dragged, target, position);
                // The dragged node and its parent get feedback even when refused, so the user sees
                // no "forbidden" cursor over the place the drag came from. MouseUp ignores a plain
                // drop onto either.
                if (allowed || target == dragged || target == dragged->GetParent())
                {
                    // A drop the hook refused is never offered as an insertion, so the release sends nothing.
                    if (!allowed && dropCallback)
                        position = 0;
                    PlaceDropFeedback(dragged, target, row, position, redraw, cursor);
                }
                else
                    cursor = CURSOR_DRAG3;
            }
            // PlaceDropFeedback works in content coordinates and may scroll the tree, so the
            // offset is taken off only afterwards, with the final scrollY.
            highlight.position.y -= scrollY;
            ring.position.y -= scrollY;
        }
        if (highlight.hidden)
            highlightRow = -1;
        SetCursor(cursor);
        if (wasHidden != highlight.hidden || redraw)
            Redraw();
    }

    void TreeView::PlaceDropFeedback(const std::shared_ptr<TreeViewNode>& dragged,
                                     const std::shared_ptr<TreeViewNode>& target, int row, int position, bool& redraw,
                                     MouseCursor& cursor)
    {
        if (position == 0)
            dropTarget = target;
        else if (const auto holder = target->GetParent())
        {
            const auto& siblings = holder->kids;
            const auto at = std::find(siblings.begin(), siblings.end(), target);
            // An insertion targets the parent, and the index tells where. For the third child
            // (index 2), before gives 2 and after gives 3, counted with the dragged node still in
            // the list if it is a sibling.
            dropIndex = int(at - siblings.begin()) + (position == 1 ? 1 : 0);
            dropTarget = std::dynamic_pointer_cast<TreeViewNode>(holder);
        }
        expandTimer.reset();
        const auto into = dropTarget.lock();
        if (into && into->Collapsed() && into != dragged && !into->kids.empty())
        {
            expandTimer = CreateTimer(HoverExpandDelay);
            ListenTimer(expandTimer);
        }
        const int rh = GetRowHeight();
        auto& highlight = blocks[3];
        highlight.position.x = 1;
        highlight.size.x = size.x - 2;
        cursor = CURSOR_DRAG;
        // Scrolling and redrawing are tied to a change of row, so small moves within one
        // highlighted row do not repeat them.
        if (row != highlightRow)
        {
            ScrollToNode(target);
            redraw = true;
        }
        highlightRow = row;
        highlight.position.y = rh * row;
        highlight.hidden = target == dragged;
        highlight.size.y = rh;
        if ((style & TREEVIEW_DRAGINSERT) && position != 0)
        {
            const int x = 12 * target->level + 2 + rh;
            const int liney = position == -1 ? rh * row - 1 : rh * row + rh - 1;
            highlight.position = iVec2(x, liney);
            highlight.size = iVec2(size.x - x - 1, 2);
            auto& ring = blocks[4];
            ring.position = iVec2(12 * target->level - 4 + rh, liney - 2);
            ring.hidden = false;
        }
    }

    void TreeView::MouseUp(int, int x, int y)
    {
        const bool dragging = (style & TREEVIEW_DRAGANDDROP) != 0;
        if (dragging && filter.GetSize() == 0 && x >= 0 && y >= 0 && x < size.x && y < size.y)
        {
            const auto dragged = dragNode.lock();
            const auto target = dropTarget.lock();
            // Index 0 on the current parent counts as a drop back where the node came from and
            // sends nothing. A nonzero index on that parent is a reorder.
            if (dragged && target && target != dragged && (dropIndex != 0 || target != dragged->GetParent()))
            {
                // EndDrag clears dropIndex, hence the copy. The drag is over before the event goes
                // out, so handlers meet a tree with no drag in progress, and the locked pointers
                // keep both nodes alive meanwhile.
                const int index = dropIndex;
                EndDrag();
                SetCursor(CURSOR_DEFAULT);
                HideDropFeedback();
                EmitEvent(EVENT_WIDGETDROP, dragged, index, 0, 0, 0, 0, target);
            }
        }
        if (dragging)
        {
            SetCursor(CURSOR_DEFAULT);
            HideDropFeedback();
        }
        EndDrag();
    }

    void TreeView::MouseLeave(int, int)
    {
        if (!(style & TREEVIEW_DRAGANDDROP))
            return;
        // Only scrolling stops here. dragNode stays set, so the drag goes on when the pointer
        // comes back.
        scrollTimer.reset();
        SetCursor(CURSOR_DEFAULT);
        if (!blocks[3].hidden)
            HideDropFeedback();
    }

    void TreeView::LoseFocus()
    {
        EndDrag();
    }

    bool TreeView::HandleEscape()
    {
        // True is returned only when a drag was cancelled.
        if (!dragNode.lock())
            return false;
        EndDrag();
        blocks[3].hidden = true;
        blocks[4].hidden = true;
        SetCursor(CURSOR_DEFAULT);
        Redraw();
        return true;
    }

    void TreeView::SetDropHighlight(std::shared_ptr<Widget> widget)
    {
        if (const auto node = std::dynamic_pointer_cast<TreeViewNode>(widget))
        {
            if (node == dropTarget.lock())
                return;
            expandTimer.reset();
            SetCursor(CURSOR_DRAG);
            // Storing the node in the static must come first, as dragNode alone would expire at
            // once.
            Placeholder() = std::make_shared<TreeViewNode>();
            dragNode = Placeholder();
            const int row = ShownRow(*node);
            if (row < 0 || !Holds(*node))
                return;
            dropTarget = node;
            const int rh = GetRowHeight();
            auto& highlight = blocks[3];
            highlight.hidden = false;
            highlight.position = iVec2(1, rh * row - scrollY);
            highlight.size = iVec2(size.x - 2, rh);
            if (node->Collapsed() && !node->kids.empty())
            {
                expandTimer = CreateTimer(HoverExpandDelay);
                ListenTimer(expandTimer);
            }
        }
        else
        {
            expandTimer.reset();
            scrollTimer.reset();
            SetCursor(CURSOR_DEFAULT);
            dragNode.reset();
            dropTarget.reset();
            blocks[3].hidden = true;
        }
        Redraw();
    }
}
