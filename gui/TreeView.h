#pragma once

#include "core/EventId.h"
#include "gui/Widget.h"

#include <memory>
#include <set>
#include <vector>

namespace Vornek
{
    class Slider;
    class Timer;
    class TreeViewNode;

    enum TreeViewStyle : int
    {
        TREEVIEW_DEFAULT = 0,
        TREEVIEW_MULTISELECT = 1,
        TREEVIEW_DRAGANDDROP = 2,
        TREEVIEW_SORT = 4,
        TREEVIEW_DRAGINSERT = 8,
        TREEVIEW_CHECKBOXES = 16,
    };

    // Shows a hierarchy of TreeViewNode objects as indented rows: an expander arrow for nodes with children, an
    // optional image and check box, the text. An invisible root node holds the top-level rows. Only rows whose
    // ancestors are expanded are shown (while a filter is set, every node whose text contains it, flat). It scrolls
    // with two child scroll bars, selects nodes by pointer and keys, lets nodes be dragged within the tree, and
    // reports all of it with widget events whose extra object is the node. Main thread only.
    //
    // Blocks: 0 background, 1 border template, 2 selection bar, 3 drop highlight, 4 insertion ring, then the blocks of
    // the rows in view (4 per row, 7 with check boxes, from the first row in view on), then the border (after the
    // corner square when both bars show).
    class TreeView : public Widget
    {
    public:
        TreeView();
        ~TreeView() override;

        void UpdateScale() override;
        bool HandleEnter() override;
        bool HandleEscape() override;
        void Draw(int x, int y, int width, int height) override;
        void MouseMove(int x, int y) override;
        void MouseEnter(int x, int y) override;
        void MouseLeave(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;
        void LoseFocus() override;
        void DoubleClick(int button, int x, int y) override;
        void GainFocus() override;
        bool KeyDown(int key) override;
        void KeyUp(int key) override;
        void KeyChar(int character) override;
        void MouseWheel(int delta, int x, int y) override;
        // The node of the row under a widget-relative point (x is not used); empty below the last row.
        std::shared_ptr<Widget> GetNodeAtPoint(int x, int y) override;
        // Shows drop feedback on a node for a drag that started elsewhere; empty (or not a node) clears it.
        void SetDropHighlight(std::shared_ptr<Widget> node) override;
        void SetDropCallback(TreeViewDropCallback callback) override;
        void SelectNode(std::shared_ptr<Widget> node, bool selected = true) override;
        // One selected node (the selection has no tree order); empty when none.
        std::shared_ptr<Widget> GetSelectedNode() override;
        std::vector<std::shared_ptr<Widget>> GetSelectedNodes() override;
        void SetFilter(const WString& filter) override;
        void UpdateLayout() override;

        // Lays out the children of node from row on; returns the next free row.
        virtual int LayoutNodes(std::shared_ptr<TreeViewNode> node, int row, int depth);
        virtual void RefreshColors();

        int GetRowHeight() const;
        // Rebuilds every block from the nodes (Draw does it when the layout is dirty).
        void RebuildLayout();
        void UpdateScrollbars();
        // Scrolls vertically so that the node's row is in view.
        void ScrollToNode(std::shared_ptr<TreeViewNode> node);
        // The tree's drop rule (then the drop hook's); may turn an insertion into a drop onto the target.
        bool CanDrop(std::shared_ptr<Widget> dragged, std::shared_ptr<TreeViewNode> target, int& position);

        // --- What the nodes use ---
        // Marks the layout dirty and redraws the tree.
        void Relayout();
        // A subtree left the tree: its nodes leave the selection and stop being dragged, targeted or anchored.
        void ForgetSubtree(const TreeViewNode& top);
        // True when the node hangs below this tree's root.
        bool Holds(const TreeViewNode& node) const;

        // The live node shown on a row of the last layout that still belongs to the tree; empty otherwise.
        std::shared_ptr<TreeViewNode> NodeOfRow(int row) const;
        // The node's row when the last layout showed it there, else -1.
        int ShownRow(const TreeViewNode& node) const;
        // Scroll-bar thickness in pixels at the interface's scale.
        float ScrollbarThickness() const;

        // Publishes "TreeViewClass" (with "root"), "CreateTreeView" and the "TREEVIEW_" constants.
        static void BindClass(sol::state* lua);

        std::shared_ptr<Timer> expandTimer;
        iVec2 lastMousePosition;
        int scrollDirection = 0;
        int contentWidth = 0;
        std::shared_ptr<Timer> scrollTimer;
        int rowCount = 0;
        int scrollbarSize;
        std::shared_ptr<Slider> horizontalScrollbar, verticalScrollbar;
        bool ctrlDown = false, shiftDown = false;
        std::vector<std::weak_ptr<TreeViewNode>> visibleNodes;
        std::shared_ptr<TreeViewNode> root;
        std::set<std::weak_ptr<TreeViewNode>, std::owner_less<std::weak_ptr<TreeViewNode>>> selectedNodes;
        bool layoutDirty = true;
        std::weak_ptr<TreeViewNode> dragNode;
        std::weak_ptr<TreeViewNode> anchorNode;
        std::weak_ptr<TreeViewNode> dropTarget;
        int dropIndex = 0;
        int scrollX = 0, scrollY = 0;
        TreeViewDropCallback dropCallback = nullptr;

    private:
        friend class TreeViewTimerListener;
        friend std::shared_ptr<TreeView> CreateTreeView(int x, int y, int width, int height,
                                                        std::shared_ptr<Widget> parent, int style);

        float Scale() const;
        bool Shown(const std::shared_ptr<Slider>& bar) const;
        int BlocksPerRow() const;
        void SetUpFixedBlocks(int rh);
        void FillRow(TreeViewNode& node, int row, int depth, int rh);
        void FillCheckBox(TreeViewNode& node, int first, int depth, int rh, int top);
        int MeasureText(TreeViewNode& node);
        void ShiftByScroll();
        void AddBorder();
        // Scroll offsets as the shown scroll bars give them.
        iVec2 ScrollOfBars() const;
        // The pointer in content coordinates.
        iVec2 ContentPoint(int x, int y) const;
        // True when the widget-relative point lies on the node's drawn expander arrow (enlarged by a margin).
        bool OnExpander(const TreeViewNode& node, int x, int y) const;
        // The row under a point in content coordinates.
        int RowAt(int contenty) const;
        void Emit(EventId id, const std::shared_ptr<TreeViewNode>& node, int x = 0, int y = 0);

        // --- Selection ---
        void Deselect(const std::shared_ptr<TreeViewNode>& node, int x, int y);
        void DeselectAll(int x, int y);
        void Choose(const std::shared_ptr<TreeViewNode>& node, int x, int y);
        void PressRow(const std::shared_ptr<TreeViewNode>& node, int x, int y, const iVec2& at);
        void SelectRange(const std::shared_ptr<TreeViewNode>& from, const std::shared_ptr<TreeViewNode>& to,
                         const iVec2& at);
        void MoveSelection(int step);
        std::shared_ptr<TreeViewNode> UsableAnchor() const;

        // --- Dragging ---
        void EndDrag();
        void HideDropFeedback();
        void ListenTimer(const std::shared_ptr<Timer>& timer);
        bool OnTimerTick(const Object* timer);
        void AutoScrollStep();
        void ExpandTarget();
        bool OwnDropRule(const std::shared_ptr<TreeViewNode>& dragged, const std::shared_ptr<TreeViewNode>& target,
                         int& position) const;
        void PlaceDropFeedback(const std::shared_ptr<TreeViewNode>& dragged, const std::shared_ptr<TreeViewNode>& target,
                               int row, int position, bool& redraw, MouseCursor& cursor);

        // The row whose blocks follow the fixed ones in the last layout.
        int firstBlockRow = 0;
        // Row of the drop highlight as of the previous move (-1: none).
        int highlightRow = -1;
    };

    // A tree view under parent (required: without one nothing is made).
    std::shared_ptr<TreeView> CreateTreeView(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style = TREEVIEW_DEFAULT);
}
