#include "gui/TreeViewNode.h"

#include "gui/Interface.h"
#include "gui/TreeView.h"
#include "image/Icon.h"
#include "image/Pixmap.h"

#include <algorithm>
#include <string>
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

    void TreeViewNode::SortChildren()
    {
        const auto tree = GetTreeView();
        if (!tree || !(tree->style & TREEVIEW_SORT) || kids.size() < 2)
            return;
        // Lower-cased text first, the text as it stands as the tie-break; each key is made once per sort.
        std::vector<std::pair<std::u16string, std::shared_ptr<Widget>>> keyed;
        keyed.reserve(kids.size());
        for (auto& kid : kids)
            keyed.emplace_back(std::u16string(kid->text.Lower()), std::move(kid));
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first)
                return a.first < b.first;
            return std::u16string(a.second->text) < std::u16string(b.second->text);
        });
        for (std::size_t i = 0; i < keyed.size(); ++i)
            kids[i] = std::move(keyed[i].second);
    }

    void TreeViewNode::Expand()
    {
        if (expanded)
            return;
        expanded = true;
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
        textWidth = 0;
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
        textWidth = 0;
        Widget::UpdateScale();
    }

    bool TreeViewNode::Revealed() const
    {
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
        if (!target)
            return true;
        return target.get() != this && target != GetParent() && !Contains(target.get());
    }

    void TreeViewNode::ClearNodes()
    {
        const auto tree = GetTreeView();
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
        Widget::SetParent(newparent, index);
        FollowParent(tree);
    }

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
