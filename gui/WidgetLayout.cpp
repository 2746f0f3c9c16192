/*
 * Places widgets inside their parents and answers questions about where they are. A position is
 * relative to the parent's client area; the anchors in alignment and the distances in
 * edgedistance, both ordered left, right, top, bottom, say how it follows the container.
 * ApplyShape sets a rectangle and derives the distances from it, and UpdateLayout goes the other
 * way, from distances to rectangle, and on down the tree. Both lead to UpdateClipRegion and
 * UpdateHover when the visible part or the hovered widget may have changed. Moving a widget
 * between parents is done here too.
 */
#include "gui/Widget.h"

#include "core/Print.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "scene/Entity.h"

#include <algorithm>

namespace Vornek
{
    namespace
    {
        // The area a widget's edge distances are measured against: the parent's client area, else the window's
        // client area, else the size of an interface drawn in a world. False when there is none.
        bool ContainerSize(const Widget& widget, iVec2& container)
        {
            if (const auto parent = widget.GetParent())
            {
                container = parent->ClientSize();
                return true;
            }
            const auto ui = widget.GetInterface();
            if (!ui)
                return false;
            if (const auto window = ui->GetWindow())
            {
                container = window->ClientSize();
                return true;
            }
            if (ui->GetWorld())
            {
                container = ui->size;
                return true;
            }
            return false;
        }
    }

    iVec2 Widget::GetPosition(bool global) const
    {
        const auto owner = global ? GetParent() : nullptr;
        if (!owner)
            return position;
        // Each level adds the parent's left and top padding. A kid at (10,10) in a parent at
        // (100,50) with paddings 5 and 20 is at (115,80).
        return owner->GetPosition(true) + position + iVec2(owner->padding[0], owner->padding[2]);
    }

    iVec2 Widget::GetSize() const
    {
        return size;
    }

    iVec2 Widget::ClientSize() const
    {
        return iVec2(size.x - padding[0] - padding[1], size.y - padding[2] - padding[3]);
    }

    void Widget::SetPadding(int left, int right, int top, int bottom)
    {
        padding = {left, right, top, bottom};
        Redraw();
    }

    iVec4 Widget::GetPadding() const
    {
        return iVec4(padding[0], padding[1], padding[2], padding[3]);
    }

    void Widget::SetShape(const iVec2& newposition, const iVec2& newsize)
    {
        SetShape(newposition.x, newposition.y, newsize.x, newsize.y);
    }

    void Widget::SetShape(int x, int y, int width, int height)
    {
        // An unchanged rectangle costs nothing. Code that needs the distances measured again
        // regardless, such as Load and SetParent, calls ApplyShape instead.
        if (position == iVec2(x, y) && size == iVec2(width, height))
            return;
        ApplyShape(x, y, width, height);
    }

    void Widget::ApplyShape(int x, int y, int width, int height)
    {
        // The old rectangle has to be read before position and size are overwritten.
        const iVec2 oldglobal = GetPosition(true);
        const iVec2 oldsize = size;
        position = iVec2(x, y);
        size = iVec2(width, height);
        const auto ui = GetInterface();
        if (ui && !GetHidden(true))
        {
            const iVec2 global = GetPosition(true);
            // One area covers both the place left behind and the new one. Moving a 50x20 widget
            // from (10,10) to (40,15) redraws 80x25 from (10,10).
            const int left = std::min(oldglobal.x, global.x), top = std::min(oldglobal.y, global.y);
            const int right = std::max(oldglobal.x + oldsize.x, global.x + width);
            const int bottom = std::max(oldglobal.y + oldsize.y, global.y + height);
            ui->Redraw(left, top, right - left, bottom - top);
        }
        const auto children = kids;
        // The kids read this widget's size, so they are laid out only after it has been set.
        for (const auto& kid : children)
            kid->UpdateLayout();
        // The far distances are measured the way UpdateLayout reads them back, in the same (scaled) pixels, so a
        // widget that was placed stays where it is when its container is laid out again at any scale.
        edgedistance[0] = x;
        edgedistance[2] = y;
        iVec2 container;
        if (ContainerSize(*this, container))
        {
            // In a container 300 wide, a widget at 20 with width 100 gets a far distance of 180.
            edgedistance[1] = container.x - (x + width);
            edgedistance[3] = container.y - (y + height);
        }
        else
        {
            edgedistance[1] = 0;
            edgedistance[3] = 0;
        }
        QueueRebuild(true);
        UpdateClipRegion();
        UpdateHover();
    }

    void Widget::SetLayout(int left, int right, int top, int bottom)
    {
        if (alignment == std::array<int, 4>{left, right, top, bottom})
            return;
        alignment = {left, right, top, bottom};
        // Changing the anchors does not move the widget. The distances are measured again from
        // where it stands, so that the next UpdateLayout starts from the present rectangle.
        edgedistance[0] = position.x;
        edgedistance[2] = position.y;
        iVec2 container;
        if (!ContainerSize(*this, container))
            return;
        edgedistance[1] = container.x - (position.x + size.x);
        edgedistance[3] = container.y - (position.y + size.y);
    }

    void Widget::UpdateLayout()
    {
        iVec2 container(0, 0);
        int pl = 0, pr = 0, pt = 0, pb = 0;
        if (const auto owner = GetParent())
        {
            // The full size is taken here and the paddings are subtracted later in the axis
            // function. Without a parent the paddings stay 0, as ContainerSize already gives a
            // client area.
            container = owner->GetSize();
            pl = owner->padding[0];
            pr = owner->padding[1];
            pt = owner->padding[2];
            pb = owner->padding[3];
        }
        else
            ContainerSize(*this, container);
        // One axis: near and far edges (inclusive), anchors, distances, container extent and paddings.
        const auto axis = [](int& nearedge, int& faredge, int extent, int nearanchor, int faranchor, int neardistance,
                             int fardistance, int space, int padnear, int padfar) {
            // Near anchor alone keeps the extent, far anchor alone keeps it and moves with the far
            // edge, both together stretch, and with neither the edges stay as passed in.
            if (nearanchor == 1)
            {
                nearedge = neardistance;
                if (faranchor == 0)
                {
                    faredge = nearedge + extent - 1;
                    return;
                }
            }
            if (faranchor == 1)
            {
                // The last pixel inside the far edge. With space 310, paddings of 5 and a far
                // distance of 180 this is 119, so a near edge of 20 gives back a width of 100.
                faredge = int(float(space - 1) - float(padnear) - float(padfar) - float(fardistance));
                if (nearanchor == 0)
                    nearedge = faredge - extent + 1;
            }
        };
        // The edges are inclusive, so position 20 and size 100 run from 20 to 119; hence the -1
        // here and the +1 when the size is rebuilt.
        int l = position.x, r = position.x + size.x - 1, t = position.y, b = position.y + size.y - 1;
        axis(l, r, size.x, alignment[0], alignment[1], edgedistance[0], edgedistance[1], container.x, pl, pr);
        axis(t, b, size.y, alignment[2], alignment[3], edgedistance[2], edgedistance[3], container.y, pt, pb);
        const iVec2 oldsize = size;
        // The distances are only read, never rewritten here, so a container that shrinks and grows
        // back returns the widget to its old rectangle.
        position = iVec2(l, t);
        size = iVec2(r - l + 1, b - t + 1);
        // Kids are laid out against this widget's size, so a mere move leaves their positions
        // valid.
        if (size != oldsize)
        {
            UpdateClipRegion();
            const auto children = kids;
            for (const auto& kid : children)
                kid->UpdateLayout();
        }
        UpdateHover();
    }

    void Widget::UpdateClipRegion()
    {
        const iVec4 before = cliprect;
        cliprect = iVec4(0, 0, size.x, size.y);
        if (const auto owner = GetParent())
        {
            // The parent's client area and its own visible part, both in the parent's coordinates; this widget sits
            // at its position plus the parent's padding there.
            const int pl = owner->padding[0], pr = owner->padding[1], pt = owner->padding[2], pb = owner->padding[3];
            const iVec4 pc = owner->cliprect;
            const int x = position.x + pl, y = position.y + pt;
            // The parent's limits in this widget's own coordinates. A 50x20 widget at (80,10) in a
            // fully visible 100x100 parent without padding gets the region (0,0,20,20).
            const int a = std::max(pl, pc.x) - x;
            const int b = std::max(pt, pc.y) - y;
            const int c = std::min(owner->size.x - pr, pc.x + pc.z) - x;
            const int d = std::min(owner->size.y - pb, pc.y + pc.w) - y;
            const int left = std::max(a, 0), top = std::max(b, 0);
            // Clamped at 0, so a widget wholly outside its parent's visible part gets an empty
            // region rather than a negative one.
            cliprect = iVec4(left, top, std::max(std::min(size.x, c) - left, 0), std::max(std::min(size.y, d) - top, 0));
        }
        // An unchanged region ends the walk, and the kids are not visited.
        if (cliprect == before)
            return;
        if (cliprect.z == 0 || cliprect.w == 0)
            HideEntities(false);
        QueueRebuild(false);
        const auto children = kids;
        for (const auto& kid : children)
            kid->UpdateClipRegion();
    }

    std::shared_ptr<Widget> Widget::FindWidgetAtPoint(int x, int y)
    {
        // Null lets the caller go on to the siblings lying underneath.
        if (!interactive || !expanded)
            return nullptr;
        const iVec2 at = GetPosition(true);
        // Kids can be hit only inside the client area; on the padding the widget itself is the
        // answer. Its own outer bounds are not tested here, as the loop below does that for each
        // kid before descending.
        if (at.x + padding[0] <= x && x < at.x + size.x - padding[1] && at.y + padding[2] <= y &&
            y < at.y + size.y - padding[3])
        {
            // Backwards, because later kids are drawn on top and have to be hit first.
            for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
            {
                const auto& child = *kid;
                if (child->hidden)
                    continue;
                const iVec2 k = child->GetPosition(true);
                if (x < k.x || y < k.y || x >= k.x + child->size.x || y >= k.y + child->size.y)
                    continue;
                if (auto found = child->FindWidgetAtPoint(x, y))
                    return found;
            }
        }
        return std::static_pointer_cast<Widget>(SharedFromThis());
    }

    bool Widget::IsSelfOrAncestor(const Widget* candidate) const
    {
        // The walk starts at this widget itself, so it counts as its own ancestor. A null
        // candidate gives false.
        for (auto walk = std::static_pointer_cast<const Widget>(const_cast<Widget*>(this)->SharedFromThis()); walk;
             walk = walk->GetParent())
        {
            if (walk.get() == candidate)
                return true;
        }
        return false;
    }

    void Widget::SetParent(std::shared_ptr<Widget> newparent)
    {
        const auto current = GetParent();
        if (newparent == current || newparent.get() == this)
            return;
        // Asking the new parent whether this widget is among its ancestors keeps the tree free of
        // cycles, on which the upward walks would never end.
        if (newparent && newparent->IsSelfOrAncestor(this))
            RuntimeError("A widget cannot be moved into its own subtree.");
        // The list of kids holds shared pointers while the parent link is weak, so this pointer
        // keeps the widget alive between the two lists.
        const auto self = std::static_pointer_cast<Widget>(SharedFromThis());
        BeginUpdate();
        if (current)
            std::erase(current->kids, self);
        parent = newparent;
        if (newparent)
            newparent->kids.push_back(self);
        // The position numbers stay the same but now count from the new parent, so the parent has
        // to be set before the distances are measured again.
        ApplyShape(position.x, position.y, size.x, size.y);
        EndUpdate();
    }

    void Widget::SetParent(std::shared_ptr<Widget> newparent, int index)
    {
        if (!newparent)
        {
            SetParent(nullptr);
            return;
        }
        // An index equal to the number of kids is allowed and appends.
        if (index < 0 || index > int(newparent->kids.size()))
            RuntimeError("Index out of range.");
        if (newparent->IsSelfOrAncestor(this))
            RuntimeError("A widget cannot be moved into its own subtree.");
        const auto self = std::static_pointer_cast<Widget>(SharedFromThis());
        const auto current = GetParent();
        bool emptied = false;
        if (current)
        {
            for (auto& kid : current->kids)
            {
                if (kid == self)
                {
                    // The old entry is emptied rather than erased, so that index keeps its meaning
                    // within the same parent. Moving A in A, B, C to index 3 gives null, B, C, A
                    // and then B, C, A.
                    kid.reset();
                    emptied = true;
                    break;
                }
            }
        }
        newparent->kids.insert(newparent->kids.begin() + index, self);
        parent = newparent;
        if (emptied)
        {
            // Searched for again because the insertion may have shifted the hole or moved the
            // whole list.
            const auto hole = std::find(current->kids.begin(), current->kids.end(), nullptr);
            current->kids.erase(hole);
        }
    }

    std::shared_ptr<Widget> Widget::GetNextSibling()
    {
        return Sibling(1);
    }

    std::shared_ptr<Widget> Widget::GetPreviousSibling()
    {
        return Sibling(-1);
    }

    std::shared_ptr<Widget> Widget::Sibling(int step) const
    {
        const auto owner = GetParent();
        // An only child has no sibling; without this test the wrap-around would return the widget
        // itself.
        if (!owner || owner->kids.size() == 1)
            return nullptr;
        const auto& siblings = owner->kids;
        const auto self = std::find_if(siblings.begin(), siblings.end(),
                                       [this](const std::shared_ptr<Widget>& kid) { return kid.get() == this; });
        if (self == siblings.end())
            return nullptr;
        const int count = int(siblings.size());
        // The list wraps at both ends, and adding count keeps the left side from going negative.
        // Of three kids, the one before index 0 is (0 - 1 + 3) % 3 = 2.
        return siblings[((self - siblings.begin()) + step + count) % count];
    }
}
