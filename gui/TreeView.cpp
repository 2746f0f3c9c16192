/*
 * Lays a hierarchy of nodes out as rows of drawing blocks and keeps two scroll bars in step with
 * them. Changes mostly just set layoutDirty; the next Draw reads the offsets from the visible bars
 * and, when the flag is set, has RebuildLayout walk the nodes, fill blocks for the rows in view,
 * settle the bars and shift the blocks by the scroll. The first five blocks outlive a rebuild and
 * the row blocks follow them, so positions in the block list carry meaning. The list of visible
 * nodes ties row numbers to nodes and is only as fresh as the last layout.
 */
#include "gui/TreeView.h"

#include "core/Events.h"
#include "core/Print.h"
#include "core/Timer.h"
#include "gui/Interface.h"
#include "gui/Slider.h"
#include "gui/TreeViewNode.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // Blocks 0 to 4 are the ground, the border template, the single-selection bar and two for
        // drag feedback. Row blocks start at index 5.
        constexpr int FixedBlocks = 5;
        const Vec4 White(1.0f, 1.0f, 1.0f, 1.0f);

        // The scroll bars' actions scroll the tree that holds them; the event goes on to the queue.
        bool OnScrollbarAction(const Event& event, std::shared_ptr<Object>)
        {
            const auto bar = std::dynamic_pointer_cast<Slider>(event.source);
            const auto tree = bar ? std::dynamic_pointer_cast<TreeView>(bar->GetParent()) : nullptr;
            if (!tree)
                return true;
            // Row positions are baked into the blocks, so a new offset takes effect only through a
            // rebuild.
            tree->layoutDirty = true;
            // The horizontal bar counts pixels and the vertical one counts rows: with rows 20
            // pixels high, a vertical value of 3 gives a scrollY of 60.
            if (bar == tree->horizontalScrollbar)
                tree->scrollX = event.data;
            else if (bar == tree->verticalScrollbar)
                tree->scrollY = tree->GetRowHeight() * event.data;
            tree->Redraw();
            return true;
        }
    }

    TreeView::TreeView() : scrollbarSize(Interface::scrollbarsize), root(std::make_shared<TreeViewNode>())
    {
        // The root gets no row of its own, and LayoutNodes skips the children of a collapsed node,
        // so a collapsed root would leave an unfiltered tree empty.
        root->expanded = true;
        blocks.resize(FixedBlocks);
    }

    TreeView::~TreeView()
    {
        expandTimer.reset();
        scrollTimer.reset();
    }

    std::shared_ptr<TreeView> CreateTreeView(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style)
    {
        if (!parent)
            return nullptr;
        auto tree = std::make_shared<TreeView>();
        if (!tree->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        tree->QueueRebuild(false);
        const auto ui = tree->GetInterface();
        const float s = ui->GetScale();
        const float thickness = float(tree->scrollbarSize) * s;
        const int t = int(thickness);
        tree->horizontalScrollbar =
            CreateSlider(1, int(float(height) - thickness - 1.0f), width - 2, t, tree, SLIDER_SCROLLBAR);
        tree->verticalScrollbar =
            CreateSlider(int(float(width) - thickness - 1.0f), 1, t, height - 2, tree, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
        tree->horizontalScrollbar->SetLayout(1, 1, 0, 1);
        tree->verticalScrollbar->SetLayout(0, 1, 1, 1);
        // Both bars start hidden; UpdateScrollbars shows them once the content outgrows the view.
        tree->horizontalScrollbar->Hide();
        tree->verticalScrollbar->Hide();
        ListenEvent(EVENT_WIDGETACTION, tree->horizontalScrollbar, &OnScrollbarAction);
        ListenEvent(EVENT_WIDGETACTION, tree->verticalScrollbar, &OnScrollbarAction);
        tree->root->treeView = tree;
        tree->root->interface = ui;
        const iVec2 at = tree->GetPosition(true);
        ui->Redraw(at.x, at.y, width, height);
        tree->CopySchemeColors();
        return tree;
    }

    // --- What the nodes use ---

    void TreeView::Relayout()
    {
        // The work is left to the next Draw, so several changes in a row cost one rebuild.
        layoutDirty = true;
        Redraw();
    }

    // Climbs the parent links until it meets this tree's root. The walk starts at the parent, so
    // the root itself does not count as held, nor does a node whose branch was detached.
    bool TreeView::Holds(const TreeViewNode& node) const
    {
        for (auto walk = node.GetParent(); walk; walk = walk->GetParent())
        {
            if (walk == root)
                return true;
        }
        return false;
    }

    // Drops the tree's references to nodes under top: they leave the selection with their selected
    // flag cleared, and the drag and anchor references are emptied. Selection entries whose node
    // has already expired are passed over and stay in the list.
    void TreeView::ForgetSubtree(const TreeViewNode& top)
    {
        for (auto member = selectedNodes.begin(); member != selectedNodes.end();)
        {
            const auto node = member->lock();
            if (node && top.Contains(node.get()))
            {
                node->selected = false;
                member = selectedNodes.erase(member);
            }
            else
                ++member;
        }
        for (auto* held : {&dragNode, &dropTarget, &anchorNode})
        {
            const auto node = held->lock();
            if (node && top.Contains(node.get()))
                held->reset();
        }
    }

    // Rows refer to nodes weakly and date from the last layout, so the node may have been
    // destroyed or taken out of the tree since. Both cases give null, as does a row out of range.
    std::shared_ptr<TreeViewNode> TreeView::NodeOfRow(int row) const
    {
        if (row < 0 || row >= int(visibleNodes.size()))
            return nullptr;
        auto node = visibleNodes[size_t(row)].lock();
        if (!node || !Holds(*node))
            return nullptr;
        return node;
    }

    // --- Geometry ---

    float TreeView::Scale() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetScale() : 1.0f;
    }

    float TreeView::ScrollbarThickness() const
    {
        return float(scrollbarSize) * Scale();
    }

    bool TreeView::Shown(const std::shared_ptr<Slider>& bar) const
    {
        return bar && !bar->hidden;
    }

    int TreeView::BlocksPerRow() const
    {
        // A row uses highlight, label, arrow and image, in that order; check boxes add ground,
        // mark and frame. FillRow and FillCheckBox index by these offsets, so the count must
        // change with them.
        return (style & TREEVIEW_CHECKBOXES) ? 7 : 4;
    }

    int TreeView::GetRowHeight() const
    {
        const auto ui = GetInterface();
        // A text height of 16 gives rows of 28 pixels.
        const int height = ui ? int(float(ui->GetTextHeight(font, fontscale, bold)) * 1.75f) : 0;
        // A font without height still gives rows one pixel, so no row arithmetic divides by zero.
        return std::max(height, 1);
    }

    // Gives the offsets the bars stand for now. A hidden bar has no say, so its axis keeps the
    // current offset.
    iVec2 TreeView::ScrollOfBars() const
    {
        return iVec2(Shown(horizontalScrollbar) ? int(horizontalScrollbar->GetValue()) : scrollX,
                     Shown(verticalScrollbar) ? int(double(GetRowHeight()) * verticalScrollbar->GetValue()) : scrollY);
    }

    // --- Layout ---

    void TreeView::SetUpFixedBlocks(int rh)
    {
        // Blocks 3 and 4 keep their place and visibility: the drag feedback owns them between layouts.
        blocks.resize(FixedBlocks);
        auto& ground = blocks[0];
        ground.Cover(size, color[WIDGETCOLOR_SUNKEN], false);
        ground.radius = radius;
        // This border stays hidden and serves as a template: AddBorder puts a visible copy behind
        // the row blocks.
        auto& border = blocks[1];
        border.Cover(size, color[WIDGETCOLOR_BORDER], true);
        border.radius = radius;
        border.hidden = true;
        auto& bar = blocks[2];
        const auto selected = std::dynamic_pointer_cast<TreeViewNode>(GetSelectedNode());
        bar.color = selected ? selected->color[WIDGETCOLOR_SELECTION] : color[WIDGETCOLOR_SELECTION];
        bar.position = iVec2(1, 0);
        bar.size = iVec2(size.x - 2, rh);
        bar.wireframe = false;
        // The bar stays hidden unless FillRow meets a selected row in view in single-selection
        // style. FillRow also copies it for the highlight of a row, so its colour and size must be
        // set before the rows are laid out.
        bar.hidden = true;
        auto& ring = blocks[4];
        ring.color = color[WIDGETCOLOR_SELECTION];
        ring.size = iVec2(6, 6);
        ring.radius = 3;
        ring.wireframe = true;
        blocks[3].color = color[ring.hidden ? WIDGETCOLOR_HIGHLIGHT : WIDGETCOLOR_SELECTION];
    }

    void TreeView::RebuildLayout()
    {
        const int rh = GetRowHeight();
        // A layout may show, hide or re-range the scroll bars and so move the offsets it was made with; it is made
        // again with the settled offsets, so rows never stay laid out for a scroll position the bars no longer have.
        for (int pass = 0; pass < 3; ++pass)
        {
            const iVec2 used(scrollX, scrollY);
            // Row blocks are numbered from the first row that reaches into the view, so a tree scrolled far down
            // keeps blocks for the rows on screen only.
            firstBlockRow = std::max(0, (scrollY + rh - 1) / rh - 1);
            SetUpFixedBlocks(rh);
            visibleNodes.clear();
            contentWidth = 0;
            rowCount = LayoutNodes(root, 0, 0);
            UpdateScrollbars();
            const iVec2 settled = ScrollOfBars();
            scrollX = settled.x;
            scrollY = settled.y;
            if (settled == used)
                break;
        }
        const bool across = Shown(horizontalScrollbar), down = Shown(verticalScrollbar);
        // Rows are laid out in content coordinates and moved into the view here, once the offsets
        // have settled.
        if (across || down)
            ShiftByScroll();
        if (across && down)
        {
            const int t = int(ScrollbarThickness());
            // Fills the square where the two bars meet. It is placed in widget coordinates, so it
            // must be added after the shift.
            AddBlock(iVec2(size.x - t, size.y - t), iVec2(t, t), color[WIDGETCOLOR_BACKGROUND], false, 0.0f);
        }
        // The border must be the last block added, because Draw resizes it as blocks.back().
        AddBorder();
    }

    void TreeView::ShiftByScroll()
    {
        // The ground and border template do not scroll, and blocks 3 and 4 keep the place the drag
        // feedback gave them.
        for (std::size_t i = 2; i < blocks.size(); ++i)
        {
            if (i == 3 || i == 4)
                continue;
            auto& block = blocks[i];
            block.position = block.position - iVec2(scrollX, scrollY);
            // Widening makes up for the shift so the right edge stays put: with a width of 200 and
            // scrollX 30, a highlight at x 1 and 198 wide moves to -29 and becomes 228 wide, still
            // ending at 199. Blocks with a pixmap keep their size.
            if (!block.pixmap)
                block.size.x += scrollX;
        }
    }

    void TreeView::AddBorder()
    {
        WidgetBlock border = blocks[1];
        border.hidden = false;
        blocks.push_back(std::move(border));
    }

    int TreeView::MeasureText(TreeViewNode& node)
    {
        // Zero means not yet measured. Any other width is reused as it is, so a change of text or
        // font needs textWidth set back to 0 to be noticed.
        if (node.textWidth == 0)
        {
            const auto ui = GetInterface();
            node.textWidth = ui ? ui->GetTextWidth(font, fontscale, node.text, bold) : 0;
        }
        return node.textWidth;
    }

    // Walks the children depth first and returns the next free row, which the caller carries on
    // with. If the root holds A, expanded with A1 and A2, and then B, they get rows 0 to 3 and the
    // call returns 4. A filter overrides the expanded state, so matches inside collapsed nodes are
    // found too.
    int TreeView::LayoutNodes(std::shared_ptr<TreeViewNode> node, int row, int depth)
    {
        const bool filtering = filter.GetSize() > 0;
        if (!filtering && !node->expanded)
            return row;
        const int rh = GetRowHeight();
        const int b = BlocksPerRow();
        for (std::size_t i = 0; i < node->kids.size(); ++i)
        {
            auto child = std::dynamic_pointer_cast<TreeViewNode>(node->kids[i]);
            if (!child)
                continue;
            // A node that fails the filter takes no row, but its children are still visited below
            // and may take one.
            if (!filtering || child->text.Find(filter) >= 0)
            {
                child->level = depth;
                child->row = row;
                // -1 marks a row without blocks; it stays so for rows outside the view.
                child->firstBlock = -1;
                visibleNodes.push_back(child);
                int width;
                // Rows out of view still count towards the content width, by an estimate from
                // depth and text. The upper bound agrees with firstBlockRow: with scrollY 100 and
                // rows of 20, row 4 is the first to pass, and firstBlockRow is 119 / 20 - 1 = 4,
                // so the block index below never falls under 5.
                if ((row + 1) * rh < scrollY || row * rh > scrollY + size.y)
                    width = rh * depth + rh + 4 + MeasureText(*child);
                else
                {
                    // With 4 blocks per row and firstBlockRow 4, row 6 starts at block 4 * 2 + 5 =
                    // 13.
                    child->firstBlock = b * (row - firstBlockRow) + FixedBlocks;
                    FillRow(*child, row, depth, rh);
                    // The reference is taken after FillRow, which may resize the block list and so
                    // invalidate earlier ones.
                    const auto& label = blocks[size_t(child->firstBlock + 1)];
                    width = label.position.x + label.size.x;
                }
                contentWidth = std::max(contentWidth, width);
                ++row;
            }
            row = LayoutNodes(child, row, depth + 1);
        }
        return row;
    }

    void TreeView::FillRow(TreeViewNode& node, int row, int depth, int rh)
    {
        const int b = BlocksPerRow();
        const int first = node.firstBlock;
        // The list must grow before the references below are taken, since a resize can move the
        // blocks.
        if (int(blocks.size()) < first + b)
            blocks.resize(size_t(first + b));
        const auto ui = GetInterface();
        const float s = Scale();
        const bool filtering = filter.GetSize() > 0;
        const bool checkboxes = (style & TREEVIEW_CHECKBOXES) != 0;
        const int top = rh * row;
        const Vec4 ink = node.color[node.selected ? WIDGETCOLOR_SELECTEDTEXT : WIDGETCOLOR_FOREGROUND];

        auto& highlight = blocks[size_t(first)];
        highlight = blocks[2];
        highlight.position.y = top;
        // In multi-selection style a selected row shows its own highlight; otherwise the shared
        // block 2 is moved to the one selected row.
        highlight.hidden = !(node.selected && (style & TREEVIEW_MULTISELECT));
        if (node.selected && !(style & TREEVIEW_MULTISELECT))
        {
            blocks[2].position.y = top;
            blocks[2].hidden = false;
        }

        auto& label = blocks[size_t(first + 1)];
        label.SetText(node.text);
        label.textalignment = TEXT_MIDDLE;
        label.color = ink;
        node.textWidth = MeasureText(node);
        // Matches of a filter are listed flat at x 2. Otherwise, at scale 1, depth 2 and row
        // height 28, the label starts at 38 + 14 = 52. An image and a check box push it further
        // right below, so a 16 pixel image and a check box bring it to 88.
        label.position = iVec2(filtering ? 2 : Round(float(12 * depth + 14) * s) + rh / 2, top);
        label.size = iVec2(node.textWidth, rh);
        label.hidden = false;

        auto& arrow = blocks[size_t(first + 2)];
        arrow.hidden = true;
        // While filtering, expansion has no effect on the rows, so no arrow is shown.
        if (!filtering && !node.kids.empty() && ui)
        {
            arrow.SetIcon(ui, node.expanded ? ui->treeexpanded : ui->treecollapsed, 0.5f, ink);
            arrow.position = iVec2(Round(float(12 * depth + 2) * s) + (rh - arrow.size.x) / 2,
                                   top + (rh - arrow.size.y) / 2);
            arrow.hidden = !arrow.pixmap;
        }

        auto& image = blocks[size_t(first + 3)];
        // An icon takes precedence over a plain pixmap.
        if (node.icon)
            image.SetIcon(ui, node.icon, node.iconscale, White);
        else
            image.SetPixmap(node.pixmap, White);
        image.hidden = !image.pixmap;
        if (image.pixmap)
        {
            image.size = image.pixmap->size;
            image.position = iVec2(Round(float(12 * depth + 22) * s) + (rh - image.size.x) / 2 +
                                       (checkboxes ? Round(16.0f * s) : 0),
                                   top + (rh - image.size.y) / 2);
            label.position.x += image.size.x + Round(4.0f * s);
        }
        if (checkboxes)
        {
            FillCheckBox(node, first, depth, rh, top);
            label.position.x += Round(16.0f * s);
        }
    }

    void TreeView::FillCheckBox(TreeViewNode& node, int first, int depth, int rh, int top)
    {
        const auto ui = GetInterface();
        const float s = Scale();
        const int side = Round(12.0f * s);
        const iVec2 boxat(Round(float(12 * depth + 22) * s) + (rh - side) / 2, top + (rh - side) / 2);

        auto& ground = blocks[size_t(first + 4)];
        ground.position = boxat;
        ground.size = iVec2(side, side);
        ground.color = color[WIDGETCOLOR_SUNKEN];
        ground.hidden = false;

        auto& mark = blocks[size_t(first + 5)];
        mark.hidden = true;
        if (ui && ui->checkicon && node.state != WIDGETSTATE_UNSELECTED)
        {
            Vec4 ink = node.color[node.state == WIDGETSTATE_SELECTED ? WIDGETCOLOR_SELECTEDTEXT : WIDGETCOLOR_FOREGROUND];
            // The indeterminate state uses the same mark at half opacity.
            if (node.state == WIDGETSTATE_INDETERMINATE)
                ink.w *= 0.5f;
            mark.SetIcon(ui, ui->checkicon, 1.0f, ink);
            mark.size = iVec2(Round(float(ui->checkicon->size.x) * s), Round(float(ui->checkicon->size.y) * s));
            mark.position = iVec2(Round(float(12 * depth + 24) * s) + (rh - mark.size.x) / 2,
                                  top + Round(2.0f * s) + (rh - mark.size.y) / 2);
            mark.hidden = !mark.pixmap;
        }

        auto& frame = blocks[size_t(first + 6)];
        // The frame takes its place and size from the ground, which therefore has to be set up
        // first.
        frame = ground;
        frame.wireframe = true;
        frame.color = color[node.state == WIDGETSTATE_SELECTED ? WIDGETCOLOR_SELECTEDTEXT : WIDGETCOLOR_FOREGROUND];
    }

    void TreeView::UpdateScrollbars()
    {
        const auto& across = horizontalScrollbar;
        const auto& down = verticalScrollbar;
        if (!across || !down)
            return;
        const float t = ScrollbarThickness();
        const int w = size.x, h = size.y;
        const int rh = GetRowHeight();
        // Which bars are needed is settled first, so a bar needed only once the other shows keeps its value.
        bool needAcross = w < contentWidth;
        const int availableHeight = needAcross ? int(float(h) - t) : h;
        const bool needDown = availableHeight < rh * rowCount;
        const int availableWidth = needDown ? int(float(w) - t) : w;
        // The vertical bar takes width, which can make the horizontal one necessary. In a 200 by
        // 100 view with bars 10 thick, content 195 wide and 6 rows of 20, the rows need 120, so
        // 190 pixels of width remain and both bars show. The vertical need requires no second
        // check, since only a vertical bar can cause this late change.
        needAcross = needAcross || availableWidth < contentWidth;
        const int height = needAcross ? int(float(h) - t) : h;

        // A bar that is about to appear starts at 0, and one no longer needed is hidden with its
        // offset cleared. This reads the old hidden state, so it must run before Show.
        const auto settle = [this](Slider& bar, bool needed, int& offset) {
            if (needed && bar.hidden)
            {
                bar.SetValue(0);
                layoutDirty = true;
            }
            else if (!needed)
            {
                if (!bar.hidden)
                    layoutDirty = true;
                bar.Hide();
                offset = 0;
            }
        };
        settle(*across, needAcross, scrollX);
        settle(*down, needDown, scrollY);
        if (needAcross)
        {
            across->SetRange(availableWidth, contentWidth, Round(20.0f * Scale()));
            across->SetShape(0, int(float(h) - t), needDown ? int(float(w) - t) : w, int(t));
            across->Show();
        }
        if (needDown)
        {
            // The range is in whole rows: a height of 90 with rows of 20 shows 4 of them. That is
            // why the bar's value is multiplied by the row height to get scrollY.
            down->SetRange(height / rh, rowCount, 1);
            down->SetShape(int(float(w) - t), 0, int(t), needAcross ? int(float(h) - t) : h);
            down->Show();
        }
    }

    // --- Drawing ---

    void TreeView::Draw(int, int, int, int)
    {
        // The offsets are read before the rebuild, which picks the rows to fill by them.
        if (Shown(horizontalScrollbar))
            scrollX = int(horizontalScrollbar->GetValue());
        if (Shown(verticalScrollbar))
            scrollY = int(double(GetRowHeight()) * verticalScrollbar->GetValue());
        if (layoutDirty)
        {
            RebuildLayout();
            layoutDirty = false;
        }
        iVec2 inner = size;
        // The ground and the visible border end one pixel inside a shown bar, so the edges
        // overlap.
        if (Shown(verticalScrollbar))
            inner.x = verticalScrollbar->position.x + 1;
        if (Shown(horizontalScrollbar))
            inner.y = horizontalScrollbar->position.y + 1;
        blocks[0].size = inner;
        blocks[0].hidden = false;
        blocks.back().size = inner;
        blocks[1].size = size;
        // The ring can be shown or hidden between layouts, so the colour is chosen again at each
        // draw.
        blocks[3].color = color[blocks[4].hidden ? WIDGETCOLOR_HIGHLIGHT : WIDGETCOLOR_SELECTION];
    }

    // A node that lost its row keeps the old number, so the number counts only if the list still
    // has this node in that place.
    int TreeView::ShownRow(const TreeViewNode& node) const
    {
        const int row = node.row;
        if (row < 0 || row >= int(visibleNodes.size()) || visibleNodes[size_t(row)].lock().get() != &node)
            return -1;
        return row;
    }

    void TreeView::ScrollToNode(std::shared_ptr<TreeViewNode> node)
    {
        if (!node)
            return;
        // A row from an earlier layout that no longer shows this node counts as none.
        if (ShownRow(*node) < 0)
        {
            RebuildLayout();
            layoutDirty = false;
        }
        const int r = ShownRow(*node);
        // A node inside a collapsed parent, or one the filter hides, has no row even after the
        // rebuild, and nothing scrolls.
        if (r < 0 || !verticalScrollbar)
            return;
        const int rh = GetRowHeight();
        const int view = Shown(horizontalScrollbar) ? int(float(size.y) - ScrollbarThickness()) : size.y;
        if (view < rh * (r + 1) - scrollY + 1)
        {
            // Puts the row at the bottom of the view: for row 9 with 4 rows visible the bar goes
            // to 10 - 4 = 6. While the bar is shown, the next Draw takes scrollY from that value.
            verticalScrollbar->SetValue(r + 1 - verticalScrollbar->GetRange().x);
            scrollY = rh * (r + 1) - view + 1;
            layoutDirty = true;
        }
        else if (rh * r - scrollY < 0)
        {
            verticalScrollbar->SetValue(r);
            scrollY = rh * r + 1;
            layoutDirty = true;
        }
        Assert(scrollY >= 0);
    }

    // --- Changes that lay the tree out again ---

    void TreeView::SetFilter(const WString& newfilter)
    {
        if (newfilter == filter)
            return;
        // A new filter renumbers the rows, so a drag in progress is ended first.
        EndDrag();
        layoutDirty = true;
        Widget::SetFilter(newfilter);
    }

    void TreeView::UpdateLayout()
    {
        layoutDirty = true;
        Widget::UpdateLayout();
        // Uses the row count and content width of the last layout; the rebuild at the next Draw
        // works them out afresh.
        UpdateScrollbars();
    }

    void TreeView::UpdateScale()
    {
        layoutDirty = true;
        Widget::UpdateScale();
        root->UpdateScale();
    }

    void TreeView::RefreshColors()
    {
        layoutDirty = true;
        ResetColor(-1);
    }

    void TreeView::Emit(EventId id, const std::shared_ptr<TreeViewNode>& node, int x, int y)
    {
        // The tree is the source of the event, and the node travels as its last argument.
        EmitEvent(id, SharedFromThis(), 0, x, y, 0, 0, node);
    }
}
