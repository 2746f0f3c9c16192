#pragma once

#include "gui/Widget.h"

#include <string>

namespace Vornek
{
    class TreeView;

    // One entry of a TreeView: a text, an optional icon or pixmap, an expanded flag, a check state (the widget
    // state), its own colours and its children. It never draws or takes input itself: its tree lays it out as a row.
    // Every change marks the tree's layout dirty and redraws the tree. Nodes are not children of the tree widget;
    // the tree reaches them through its invisible root node.
    class TreeViewNode : public Widget
    {
    public:
        TreeViewNode();
        ~TreeViewNode() override;

        using Widget::SetColor;
        using Widget::SetParent;
        using Widget::SetState;

        void UpdateScale() override;
        // Moves the node (with its subtree) to an index among the parent's children.
        void SetParent(std::shared_ptr<Widget> parent, int index) override;
        // Moves the node to the end of the parent's children (sorted in a sorting tree); an empty parent detaches it.
        // Moving into its own subtree, to itself or to its current parent does nothing.
        void SetParent(std::shared_ptr<Widget> parent) override;
        std::shared_ptr<Widget> AddNode(const WString& text, std::shared_ptr<Icon> icon = nullptr) override;
        void Expand() override;
        void Collapse() override;
        void SetColor(float r, float g, float b, float a = 1.0f, int index = 0, int transition = 0) override;
        void SetState(bool checked) override;
        void SetState(WidgetState state) override;
        void SetText(const WString& text) override;
        // A node shows as a row of its tree, so redrawing it lays the tree out again.
        void Redraw() override;

        // True when every ancestor below the root is expanded.
        virtual bool Revealed() const;
        virtual std::shared_ptr<TreeView> GetTreeView() const;
        virtual void Toggle();
        virtual void ClearNodes();
        // Whether the node may become a child of target (false for itself, its parent and its own subtree).
        virtual bool CanMoveTo(std::shared_ptr<Widget> target) const;

        // True when target is this node or lies below it.
        bool Contains(const Widget* target) const;

        bool selected = false;
        std::weak_ptr<TreeView> treeView;
        // Index of the first row block in the tree's block list (-1 while the row is out of view), row and depth, as
        // of the last layout that showed the node (-1 before that).
        int firstBlock = -1;
        int row = -1;
        int level = -1;
        // Cached text width in pixels; 0 means not measured.
        int textWidth = 0;

    private:
        // Marks the tree's layout dirty and redraws the tree.
        void Relayout() const;
        // Sorts the children by text when the tree keeps them sorted.
        void SortChildren();
        // The lower-cased text, made again after SetText.
        const std::u16string& SortKey();
        // After a move: the node belongs to the tree of its new parent, or leaves its tree.
        void FollowParent(const std::shared_ptr<TreeView>& before);

        std::u16string sortKey;
        bool sortKeyMade = false;
    };
}
