/*
 * Maintains the node hierarchy behind a tree view: adding, sorting, moving, detaching and changing
 * nodes. Parents own their children through kids, while the links to the parent and to the tree
 * are weak. Changes that affect the rows end in the tree's Relayout, which is skipped once the
 * tree is gone. Both SetParent overloads finish with FollowParent, which must run after the parent
 * link and the child lists are updated because it reads the new parent to decide which trees are
 * affected.
 */
#include "gui/TreeViewNode.h"

#include "gui/Interface.h"
#include "gui/TreeView.h"
#include "image/Icon.h"
#include "image/Pixmap.h"

#include <algorithm>
#include <deque>
#include <numeric>
#include <string>
#include <typeinfo>
#include <utility>

namespace Vornek
{
    TreeViewNode::TreeViewNode()
    {
        expanded = false;
    }

    TreeViewNode::~TreeViewNode() = default;

    std::shared_ptr<TreeView> TreeViewNode::GetTreeView() const
    {
        return treeView.lock();
    }

    void TreeViewNode::Relayout() const
    {
        if (const auto tree = GetTreeView())
            tree->Relayout();
    }

    void TreeViewNode::Redraw()
    {
        Relayout();
    }

    bool TreeViewNode::Contains(const Widget* target) const
    {
        // Climbs from the target through its parents instead of searching the subtree, so the cost
        // is the target's depth. A null target gives false.
        for (const Widget* walk = target; walk;)
        {
            if (walk == this)
                return true;
            const auto up = walk->parent.lock();
            walk = up.get();
        }
        return false;
    }

    std::shared_ptr<Widget> TreeViewNode::AddNode(const WString& nodetext, std::shared_ptr<Icon> nodeicon)
    {
        const auto ui = GetInterface();
        auto node = std::make_shared<TreeViewNode>();
        node->parent = std::static_pointer_cast<Widget>(SharedFromThis());
        node->text = nodetext;
        node->icon = nodeicon;
        if (nodeicon)
            node->pixmap = nodeicon->Rasterize(ui ? ui->GetScale() : 1.0f, true);
        kids.push_back(node);
        // The new node takes over this node's tree and interface, even when they are empty.
        // FollowParent fills them in if the subtree is later moved under a node of a tree.
        node->treeView = treeView;
        node->interface = interface;
        const auto tree = GetTreeView();
        if (tree)
            tree->layoutDirty = true;
        SortChildren();
        if (tree)
            tree->Redraw();
        return node;
    }

    const std::u16string& TreeViewNode::SortKey()
    {
        // The key is kept until SetText clears the flag. Code that assigns text directly after the
        // key was made must clear it too, or sorting uses the old text.
        if (!sortKeyMade)
        {
            sortKey = text.Lower();
            sortKeyMade = true;
        }
        return sortKey;
    }

    void TreeViewNode::SortChildren()
    {
        const auto tree = GetTreeView();
        if (!tree || !(tree->style & TREEVIEW_SORT) || kids.size() < 2)
            return;
        // Lower-cased text first, the text as it stands as the tie-break. Nodes keep their keys, so no comparison
        // lower-cases anything.
        std::deque<std::u16string> made;
        // Pointers into made stay valid because a deque does not move its elements on
        // emplace_back, as a vector might.
        std::vector<const std::u16string*> keys(kids.size());
        for (std::size_t i = 0; i < kids.size(); ++i)
        {
            Widget* kid = kids[i].get();
            // The exact type test spares plain nodes the dynamic_cast.
            if (typeid(*kid) == typeid(TreeViewNode))
                keys[i] = &static_cast<TreeViewNode*>(kid)->SortKey();
            else if (const auto node = dynamic_cast<TreeViewNode*>(kid))
                keys[i] = &node->SortKey();
            else
                keys[i] = &made.emplace_back(kids[i]->text.Lower());
        }
        const auto before = [&](std::size_t a, std::size_t b) {
            if (*keys[a] != *keys[b])
                return *keys[a] < *keys[b];
            // "Apple" and "apple" share the key "apple", so the code units decide and "Apple"
            // comes first. Fully equal texts give false both ways and keep their order.
            return static_cast<const std::u16string&>(kids[a]->text) < static_cast<const std::u16string&>(kids[b]->text);
        };
        // Usually only the last child (just added or moved in) is out of place: it goes where a full sort puts it.
        const std::size_t last = kids.size() - 1;
        bool rest = true;
        for (std::size_t i = 1; i < last && rest; ++i)
            rest = !before(i, i - 1);
        if (rest)
        {
            // Finds the first child that must come after the last one; equal ones stay in front,
            // as in a stable sort. For b, d, f and a new c, low ends at 1 and the rotation gives
            // b, c, d, f. If low equals last, nothing moves.
            std::size_t low = 0, high = last;
            while (low < high)
            {
                const std::size_t middle = (low + high) / 2;
                if (before(last, middle))
                    high = middle;
                else
                    low = middle + 1;
            }
            std::rotate(kids.begin() + std::ptrdiff_t(low), kids.begin() + std::ptrdiff_t(last), kids.end());
            return;
        }
        // Sorts indices, not the children, because keys is indexed by the old positions. The
        // children are moved only once the order is final.
        std::vector<std::size_t> order(kids.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), before);
        std::vector<std::shared_ptr<Widget>> sorted;
        sorted.reserve(kids.size());
        for (const std::size_t i : order)
            sorted.push_back(std::move(kids[i]));
        kids = std::move(sorted);
    }

    void TreeViewNode::Expand()
    {
        if (expanded)
            return;
        expanded = true;
        // A node without children looks the same either way, so only its flag changes.
        if (!kids.empty())
            Relayout();
    }

    void TreeViewNode::Collapse()
    {
        if (!expanded)
            return;
        expanded = false;
        if (!kids.empty())
            Relayout();
    }

    void TreeViewNode::Toggle()
    {
        if (expanded)
            Collapse();
        else
            Expand();
    }

    void TreeViewNode::SetText(const WString& newtext)
    {
        text = newtext;
        // Zero makes the next layout measure the new text.
        textWidth = 0;
        sortKeyMade = false;
        Relayout();
    }

    void TreeViewNode::SetColor(float r, float g, float b, float a, int index, int transition)
    {
        Widget::SetColor(r, g, b, a, index, transition);
        Relayout();
    }

    void TreeViewNode::SetState(bool checked)
    {
        SetState(WidgetState(checked ? WIDGETSTATE_SELECTED : WIDGETSTATE_UNSELECTED));
    }

    void TreeViewNode::SetState(WidgetState newstate)
    {
        if (newstate == state)
            return;
        state = newstate;
        Relayout();
    }

    void TreeViewNode::UpdateScale()
    {
        // The cached width is in pixels and so holds for one scale only.
        textWidth = 0;
        Widget::UpdateScale();
    }

    bool TreeViewNode::Revealed() const
    {
        // The walk starts at the parent, so the node's own flag does not count. It includes the
        // root, which must therefore be expanded as well.
        for (auto walk = std::dynamic_pointer_cast<TreeViewNode>(GetParent()); walk;
             walk = std::dynamic_pointer_cast<TreeViewNode>(walk->GetParent()))
        {
            if (!walk->expanded)
                return false;
        }
        return true;
    }

    bool TreeViewNode::CanMoveTo(std::shared_ptr<Widget> target) const
    {
        // An empty target means detaching, which is always possible.
        if (!target)
            return true;
        return target.get() != this && target != GetParent() && !Contains(target.get());
    }

    void TreeViewNode::ClearNodes()
    {
        const auto tree = GetTreeView();
        // The children leave the list and lose their parent before the tree forgets them, and
        // dropped keeps them alive until that is done. Children still held elsewhere live on as
        // detached nodes.
        const auto dropped = std::move(kids);
        kids.clear();
        for (const auto& kid : dropped)
        {
            kid->parent.reset();
            if (const auto node = std::dynamic_pointer_cast<TreeViewNode>(kid); node && tree)
                tree->ForgetSubtree(*node);
        }
        Relayout();
    }

    void TreeViewNode::SetParent(std::shared_ptr<Widget> newparent)
    {
        const auto tree = GetTreeView();
        const auto current = GetParent();
        // The root belongs to its tree; a node never moves into its own subtree.
        if ((tree && tree->root.get() == this) || newparent == current || newparent.get() == this ||
            (newparent && Contains(newparent.get())))
            return;
        // The parent's list may hold the last reference to this node, so without this one the
        // erase below could destroy it in the middle of the move.
        const auto self = std::static_pointer_cast<Widget>(SharedFromThis());
        if (current)
            std::erase(current->kids, self);
        if (newparent)
            newparent->kids.push_back(self);
        parent = newparent;
        if (const auto node = std::dynamic_pointer_cast<TreeViewNode>(newparent))
            node->SortChildren();
        FollowParent(tree);
    }

    void TreeViewNode::SetParent(std::shared_ptr<Widget> newparent, int index)
    {
        const auto tree = GetTreeView();
        if (tree && tree->root.get() == this)
            return;
        // This overload does not call SortChildren, so the index is not overridden here even in a
        // sorting tree.
        Widget::SetParent(newparent, index);
        FollowParent(tree);
    }

    // Handles three outcomes. Within one tree, only the layout is renewed. On a move to another
    // tree, the old one forgets the subtree, the nodes are assigned to the new one and both are
    // laid out. A detached node is forgotten but keeps its old treeView until it is placed under a
    // node of a different tree.
    void TreeViewNode::FollowParent(const std::shared_ptr<TreeView>& before)
    {
        const auto holder = std::dynamic_pointer_cast<TreeViewNode>(GetParent());
        const auto after = holder ? holder->GetTreeView() : nullptr;
        if (before && !before->Holds(*this))
            before->ForgetSubtree(*this);
        // Under a node of another tree the whole subtree belongs to that tree from now on, so its changes lay out
        // the tree that shows it.
        if (holder && after != before)
        {
            // Each node stores its own tree and interface, so the whole subtree has to be visited.
            // An explicit stack keeps deep trees from using up the call stack.
            std::vector<TreeViewNode*> pending{this};
            while (!pending.empty())
            {
                TreeViewNode* node = pending.back();
                pending.pop_back();
                node->treeView = holder->treeView;
                node->interface = holder->interface;
                for (const auto& kid : node->kids)
                {
                    if (const auto child = dynamic_cast<TreeViewNode*>(kid.get()))
                        pending.push_back(child);
                }
            }
        }
        if (before)
            before->Relayout();
        if (after && after != before)
            after->Relayout();
    }
}
