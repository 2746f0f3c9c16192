/*
 * Handles choosing nodes in the tree by mouse, by keys and from code. A selection is recorded
 * twice, as the flag on each node and as a weak entry in selectedNodes, and the methods here
 * change both together. A press goes from widget point to content point to row to node, and
 * PressRow then decides between expander, toggle, single choice and range. SelectNode announces
 * nothing for the node it is given, so its callers emit the select or deselect event themselves. A
 * change of selection also marks the layout dirty, so the rows are rebuilt on the next redraw.
 */
#include "gui/TreeView.h"

#include "core/Events.h"
#include "core/Print.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/Slider.h"
#include "gui/TreeViewNode.h"
#include "gui/Window.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // Rounds towards negative infinity, where plain C++ division rounds towards zero. With b =
        // 20, a = -1 gives q = 0 and a remainder of -1; the signs differ, so the result is -1.
        // Without the correction a point just above the first row would count as row 0. b must not
        // be zero.
        int FloorDiv(int a, int b)
        {
            const int q = a / b;
            return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
        }
    }

    // --- Selection model ---

    std::shared_ptr<Widget> TreeView::GetSelectedNode()
    {
        // Entries are weak, so those of destroyed nodes are stepped over. With several nodes
        // selected the result is the first live one in iteration order, which need not be the one
        // chosen last.
        for (const auto& member : selectedNodes)
        {
            if (auto node = member.lock())
                return node;
        }
        return nullptr;
    }

    std::vector<std::shared_ptr<Widget>> TreeView::GetSelectedNodes()
    {
        std::vector<std::shared_ptr<Widget>> nodes;
        for (const auto& member : selectedNodes)
        {
            if (auto node = member.lock())
                nodes.push_back(node);
        }
        return nodes;
    }

    // Null clears the whole selection, and only that path sends deselect events, through
    // DeselectAll. Selecting or deselecting a given node is silent, also for the nodes it
    // displaces in a single-select tree.
    void TreeView::SelectNode(std::shared_ptr<Widget> widget, bool selected)
    {
        if (!widget)
        {
            if (selectedNodes.empty())
                return;
            DeselectAll(0, 0);
            layoutDirty = true;
            Redraw();
            return;
        }
        const auto node = std::dynamic_pointer_cast<TreeViewNode>(widget);
        if (!node)
            return;
        // A node detached from the tree keeps its tree but cannot be chosen until it is put back.
        if (node->GetTreeView().get() != this || (selected && !Holds(*node)))
            RuntimeError("Node does not belong to this treeview.");
        // Nothing changes when the node is already in the wanted state, but asking again for a
        // selected node still brings it into view.
        if (node->selected == selected)
        {
            if (selected)
                ScrollToNode(node);
            return;
        }
        if (!selected)
        {
            selectedNodes.erase(node);
            node->selected = false;
        }
        else
        {
            if (!(style & TREEVIEW_MULTISELECT))
            {
                for (const auto& member : selectedNodes)
                {
                    if (const auto other = member.lock())
                        other->selected = false;
                }
                selectedNodes.clear();
            }
            node->selected = true;
            selectedNodes.insert(node);
        }
        layoutDirty = true;
        // The ancestors open before the tree scrolls, so a node deep in a collapsed branch is scrolled into view.
        BeginUpdate();
        // Climbs from the parent to just below the root, so the node itself is not expanded. This
        // runs on deselection too.
        for (auto up = std::dynamic_pointer_cast<TreeViewNode>(node->GetParent()); up && up != root;
             up = std::dynamic_pointer_cast<TreeViewNode>(up->GetParent()))
            up->Expand();
        EndUpdate();
        if (selected)
            ScrollToNode(node);
        Redraw();
    }

    // The flag and the set are both updated before the event, so a listener that asks for the
    // selection no longer finds this node.
    void TreeView::Deselect(const std::shared_ptr<TreeViewNode>& node, int x, int y)
    {
        node->selected = false;
        selectedNodes.erase(node);
        Emit(EVENT_WIDGETDESELECT, node, x, y);
    }

    void TreeView::DeselectAll(int x, int y)
    {
        // One at a time, so a listener always finds the flags and the set in agreement.
        while (!selectedNodes.empty())
        {
            // The first entry is fetched anew on each pass because a listener may change the set
            // during Emit, which could invalidate an iterator kept across the call. Entries of
            // destroyed nodes are dropped without an event.
            const auto node = selectedNodes.begin()->lock();
            selectedNodes.erase(selectedNodes.begin());
            if (node)
            {
                node->selected = false;
                Emit(EVENT_WIDGETDESELECT, node, x, y);
            }
        }
    }

    // Adds to whatever is selected already; PressRow clears the other nodes beforehand where they
    // must go. The event comes last, when flag, set and scroll position are settled.
    void TreeView::Choose(const std::shared_ptr<TreeViewNode>& node, int x, int y)
    {
        node->selected = true;
        selectedNodes.insert(node);
        ScrollToNode(node);
        layoutDirty = true;
        Redraw();
        Emit(EVENT_WIDGETSELECT, node, x, y);
    }

    // Finds the start of a Shift range. The last pressed node serves while it is still in the tree
    // and revealed; otherwise a sole selected node takes its place. With none or several selected
    // there is no clear start, and the result is null.
    std::shared_ptr<TreeViewNode> TreeView::UsableAnchor() const
    {
        if (const auto anchor = anchorNode.lock(); anchor && Holds(*anchor) && anchor->Revealed())
            return anchor;
        std::shared_ptr<TreeViewNode> only;
        for (const auto& member : selectedNodes)
        {
            const auto node = member.lock();
            if (!node)
                continue;
            if (only)
                return nullptr;
            only = node;
        }
        return only;
    }

    // --- Pointer ---

    iVec2 TreeView::ContentPoint(int x, int y) const
    {
        // The horizontal bar counts in pixels but the vertical one in rows, hence the factor. With
        // rows 20 high and a vertical value of 3, y = 10 becomes 70. A bar that is not shown adds
        // nothing.
        const int across = Shown(horizontalScrollbar) ? int(horizontalScrollbar->GetValue()) : 0;
        const int down = Shown(verticalScrollbar) ? int(double(GetRowHeight()) * verticalScrollbar->GetValue()) : 0;
        return iVec2(x + across, y + down);
    }

    int TreeView::RowAt(int contenty) const
    {
        // The first row starts 2 pixels down. With rows 20 high, 2 to 21 give row 0, 22 gives row
        // 1, and 1 gives -1, which is no row.
        return FloorDiv(contenty - 2, GetRowHeight());
    }

    // Only the height decides; the horizontal coordinate plays no part.
    std::shared_ptr<Widget> TreeView::GetNodeAtPoint(int, int y)
    {
        return NodeOfRow(RowAt(y + scrollY));
    }

    // Takes the point in widget coordinates, not content coordinates, since it is compared with
    // the block's position as laid out. The callers therefore pass x and y rather than the result
    // of ContentPoint.
    bool TreeView::OnExpander(const TreeViewNode& node, int x, int y) const
    {
        // The arrow is the third block of the node's run. A negative firstBlock means the node has
        // no blocks at present, so nothing can be hit.
        const int index = node.firstBlock + 2;
        if (node.firstBlock < 0 || index >= int(blocks.size()))
            return false;
        const auto& arrow = blocks[size_t(index)];
        if (arrow.hidden)
            return false;
        // The margin widens the target on every side. At scale 1, an arrow at x = 10 that is 8
        // wide is hit from 7 to 20.
        const int margin = Round(3.0f * Scale());
        return x >= arrow.position.x - margin && x < arrow.position.x + arrow.size.x + margin &&
               y >= arrow.position.y - margin && y < arrow.position.y + arrow.size.y + margin;
    }

    void TreeView::MouseDown(int button, int x, int y)
    {
        const auto ui = GetInterface();
        // The window's key state replaces the flags kept by KeyDown and KeyUp, which may be stale
        // if a key changed while another widget had the focus. Without a window the kept flags
        // stand.
        if (const auto window = ui ? ui->GetWindow() : nullptr)
        {
            ctrlDown = window->KeyDown(KEY_CONTROL);
            shiftDown = window->KeyDown(KEY_SHIFT);
        }
        const iVec2 at = ContentPoint(x, y);
        const auto node = NodeOfRow(RowAt(at.y));
        // A press outside the rows leaves the selection as it is.
        if (!node)
            return;
        if (button == MOUSE_RIGHT)
            Emit(EVENT_WIDGETMENU, node, x, y);
        else if (button == MOUSE_LEFT)
            PressRow(node, x, y, at);
    }

    void TreeView::PressRow(const std::shared_ptr<TreeViewNode>& node, int x, int y, const iVec2& at)
    {
        // Must be read before anchorNode is overwritten, or a Shift range would start at the
        // pressed node itself. Each press moves the anchor, Shift presses included: after pressing
        // row 2, then Shift with rows 5 and 8, the last range runs from 5 to 8.
        const auto anchor = UsableAnchor();
        anchorNode = node;
        // An expander press only opens or closes the branch and never alters the selection. While
        // a filter is set the arrow is inactive and the press counts as one on the row.
        if (!node->kids.empty() && filter.GetSize() == 0 && OnExpander(*node, x, y))
        {
            node->Toggle();
            Emit(node->Collapsed() ? EVENT_WIDGETCLOSE : EVENT_WIDGETOPEN, node);
            if (node->selected)
                ScrollToNode(node);
            layoutDirty = true;
            Redraw();
            return;
        }
        if (style & TREEVIEW_DRAGANDDROP)
        {
            dragNode = node;
            if (!node->draggable)
                dragNode.reset();
        }
        const bool multiple = (style & TREEVIEW_MULTISELECT) != 0;
        // In a single-select tree, pressing the selected node does nothing more. With multiselect,
        // Ctrl takes it out of the selection, and otherwise the selection shrinks to this node
        // alone.
        if (node->selected)
        {
            if (multiple && ctrlDown)
            {
                SelectNode(node, false);
                Emit(EVENT_WIDGETDESELECT, node);
            }
            else if (multiple)
            {
                BeginUpdate();
                // The pressed node is cleared along with the rest, so listeners receive a deselect
                // and then a select event for it.
                DeselectAll(at.x, at.y);
                SelectNode(nullptr);
                ScrollToNode(node);
                SelectNode(node, true);
                Emit(EVENT_WIDGETSELECT, node);
                EndUpdate();
            }
            return;
        }
        if (!multiple)
        {
            if (const auto old = std::dynamic_pointer_cast<TreeViewNode>(GetSelectedNode()))
            {
                old->selected = false;
                Emit(EVENT_WIDGETDESELECT, old, at.x, at.y);
            }
            // A listener of the deselect event may have selected something else meanwhile. The
            // flags of all remaining entries are reset before the set is emptied, so no node stays
            // marked without an entry.
            for (const auto& member : selectedNodes)
            {
                if (const auto other = member.lock())
                    other->selected = false;
            }
            selectedNodes.clear();
            Choose(node, at.x, at.y);
            return;
        }
        if (!ctrlDown && !shiftDown)
        {
            DeselectAll(at.x, at.y);
            SelectNode(nullptr);
        }
        // Without a usable anchor, a Shift press simply adds the pressed node.
        if (shiftDown && anchor)
        {
            SelectRange(anchor, node, at);
            return;
        }
        Choose(node, at.x, at.y);
    }

    // Selects all rows between the two nodes, whichever is higher: from row 7 to row 3 covers 3 to
    // 7. Nodes already selected are skipped and get no event. If either end has no shown row, only
    // the pressed node is selected.
    void TreeView::SelectRange(const std::shared_ptr<TreeViewNode>& from, const std::shared_ptr<TreeViewNode>& to,
                               const iVec2& at)
    {
        const int a = ShownRow(*from), b = ShownRow(*to);
        std::vector<std::shared_ptr<TreeViewNode>> added;
        if (a >= 0 && b >= 0)
        {
            for (int row = std::min(a, b); row <= std::max(a, b); ++row)
            {
                const auto node = NodeOfRow(row);
                if (!node || node->selected)
                    continue;
                SelectNode(node, true);
                added.push_back(node);
            }
        }
        else if (!to->selected)
        {
            SelectNode(to, true);
            added.push_back(to);
        }
        layoutDirty = true;
        Redraw();
        // Events wait until the whole range is selected, so the first listener already sees the
        // final selection. The list holds the nodes strongly and is unaffected by what listeners
        // do to the set.
        for (const auto& node : added)
            Emit(EVENT_WIDGETSELECT, node, at.x, at.y);
    }

    void TreeView::DoubleClick(int, int x, int y)
    {
        const iVec2 at = ContentPoint(x, y);
        const auto node = NodeOfRow(RowAt(at.y));
        if (!node)
            return;
        // The same test as in PressRow: the presses on an active expander already toggled the
        // branch, so they must not trigger the node's action as well.
        if (filter.GetSize() == 0 && !node->kids.empty() && OnExpander(*node, x, y))
            return;
        Emit(EVENT_WIDGETACTION, node, at.x, at.y);
    }

    void TreeView::MouseWheel(int delta, int x, int y)
    {
        // The vertical bar comes first; the wheel moves the horizontal one only when the vertical
        // one is missing or hidden.
        for (const auto& bar : {verticalScrollbar, horizontalScrollbar})
        {
            if (bar && !bar->GetHidden(true))
            {
                bar->MouseWheel(delta, x - bar->position.x, y - bar->position.y);
                break;
            }
        }
        // Scrolling shifts the rows under a pointer that has not moved, so the move is replayed
        // for its position.
        MouseMove(x, y);
    }

    void TreeView::MouseEnter(int, int) {}
    void TreeView::GainFocus() {}
    void TreeView::KeyChar(int) {}

    // --- Keys ---

    void TreeView::MoveSelection(int step)
    {
        // Replaces the entire selection with the next node in the direction of step, which must
        // not be zero. Nothing happens without a selected node on a shown row.
        const auto current = std::dynamic_pointer_cast<TreeViewNode>(GetSelectedNode());
        if (!current)
            return;
        const int from = ShownRow(*current);
        if (from < 0)
            return;
        std::shared_ptr<TreeViewNode> next;
        // Rows that yield no node are passed over. There is no wrapping: from row 0 a step of -1
        // ends the loop at once, and the selection stays.
        for (int row = from + step; !next && row >= 0 && row < int(visibleNodes.size()); row += step)
            next = NodeOfRow(row);
        if (!next)
            return;
        for (auto member = selectedNodes.begin(); member != selectedNodes.end();)
        {
            const auto node = member->lock();
            member = selectedNodes.erase(member);
            // If next was already part of a multiple selection, its entry is removed here without
            // a deselect event and put back below.
            if (node && node != next)
            {
                node->selected = false;
                Emit(EVENT_WIDGETDESELECT, node);
            }
        }
        next->selected = true;
        selectedNodes.insert(next);
        layoutDirty = true;
        ScrollToNode(next);
        Redraw();
        Emit(EVENT_WIDGETSELECT, next);
    }

    // Answers false for every key, acted upon or not. Left and Right send their event only when
    // the branch really changes state, so a leaf or an already open branch stays quiet.
    bool TreeView::KeyDown(int key)
    {
        const auto current = std::dynamic_pointer_cast<TreeViewNode>(GetSelectedNode());
        switch (key)
        {
        case KEY_SHIFT:
            shiftDown = true;
            break;
        case KEY_CONTROL:
            ctrlDown = true;
            break;
        case KEY_ESCAPE:
            if (HandleEscape())
                layoutDirty = true;
            break;
        case KEY_LEFT:
            if (current && !current->kids.empty() && current->expanded)
            {
                current->Collapse();
                Emit(EVENT_WIDGETCLOSE, current);
            }
            break;
        case KEY_RIGHT:
            if (current && !current->kids.empty() && !current->expanded)
            {
                current->Expand();
                Emit(EVENT_WIDGETOPEN, current);
            }
            break;
        case KEY_UP:
            MoveSelection(-1);
            break;
        case KEY_DOWN:
            MoveSelection(1);
            break;
        default:
            break;
        }
        return false;
    }

    void TreeView::KeyUp(int key)
    {
        if (key == KEY_SHIFT)
            shiftDown = false;
        else if (key == KEY_CONTROL)
            ctrlDown = false;
        Widget::KeyUp(key);
    }

    // The answer tells whether Enter was used: it is true only if a selected node received the
    // action.
    bool TreeView::HandleEnter()
    {
        const auto node = std::dynamic_pointer_cast<TreeViewNode>(GetSelectedNode());
        if (!node)
            return false;
        Emit(EVENT_WIDGETACTION, node);
        return true;
    }
}
