/*
 * Holds the base widget's content: items and their selection, value and range, text, image, and
 * the hidden and disabled flags. Many setters return early when nothing changes, otherwise store
 * the value and ask for a repaint. The list in items is the master and filtereditems a filtered
 * copy of it. Selection lives in two places, selecteditem and each item's state, which
 * GetSelectedItem reconciles. An image is either a given pixmap or one rasterised from an icon,
 * possibly later. Hiding and showing also notify the widget under the pointer.
 */
#include "gui/Widget.h"

#include "core/Print.h"
#include "gui/Interface.h"
#include "gui/Window.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "image/TextureFormat.h"
#include "scene/Entity.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Vornek
{
    // Valid indexes run from 0 to the item count minus one, so an empty list rejects every index.
    void Widget::CheckItemIndex(int index) const
    {
        if (index < 0 || index >= int(items.size()))
            RuntimeError("Index out of range.");
    }

    // The copies do not follow later changes to items, so code that changes item texts has to call
    // this again. AddItem and RemoveItem skip it while the filter is empty, so the copy is only
    // kept current for a set filter.
    void Widget::ApplyFilter()
    {
        filtereditems.clear();
        for (const auto& item : items)
        {
            if (item.text.Find(filter) >= 0)
                filtereditems.push_back(item);
        }
    }

    // --- Items ---

    int Widget::AddItem(const WString& itemtext, bool selected)
    {
        const int index = int(items.size());
        items.emplace_back(itemtext);
        if (filter.GetSize() > 0)
            ApplyFilter();
        // SelectItem asks for the redraw itself, so only the other branch needs one.
        if (selected)
            SelectItem(index);
        else
            Redraw();
        return index;
    }

    int Widget::CountItems() const
    {
        return int(items.size());
    }

    void Widget::ClearItems()
    {
        if (items.empty())
            return;
        // The selection is reset directly rather than through SelectItem, so no deselect events
        // are emitted for the removed items.
        selecteditem = -1;
        items.clear();
        filtereditems.clear();
        Redraw();
    }

    void Widget::RemoveItem(int index)
    {
        CheckItemIndex(index);
        items.erase(items.begin() + index);
        if (filter.GetSize() > 0)
            ApplyFilter();
        // Keeps the selection inside the shorter list. With three items and index 2 selected, a
        // removal leaves two, so index 1 is selected; removing the sole selected item gives
        // SelectItem(-1), which means no selection.
        if (selecteditem >= int(items.size()))
            SelectItem(int(items.size()) - 1);
        Redraw();
    }

    // An index of -1 clears the selection. Only selecteditem is set here; an item's own state
    // becomes selected through SetItemState.
    void Widget::SelectItem(int index)
    {
        if (index == GetSelectedItem())
            return;
        // With this style bit, items still marked selected by their state are released first, with
        // one deselect event each that carries the item's index.
        if (style & 2)
        {
            for (int i = 0; i < int(items.size()); ++i)
            {
                if (items[i].state != WIDGETSTATE_SELECTED)
                    continue;
                items[i].state = WIDGETSTATE_UNSELECTED;
                EmitWidgetEvent(EVENT_WIDGETDESELECT, i);
            }
        }
        if (index < -1 || index >= int(items.size()))
            RuntimeError("Index out of range.");
        selecteditem = index;
        Redraw();
    }

    // An explicit selecteditem wins; otherwise the first item whose state is selected answers.
    // With selecteditem at -1 and items 1 and 3 marked selected, the result is 1.
    int Widget::GetSelectedItem() const
    {
        if (selecteditem != -1)
            return selecteditem;
        for (int i = 0; i < int(items.size()); ++i)
        {
            if (items[i].state == WIDGETSTATE_SELECTED)
                return i;
        }
        return -1;
    }

    // Other items keep their state, so several can be selected at once. After selecting 0 and then
    // 2, selecteditem is 2; unselecting 2 resets it to -1, and GetSelectedItem falls back to 0.
    void Widget::SetItemState(int index, int itemstate)
    {
        CheckItemIndex(index);
        if (itemstate == WIDGETSTATE_SELECTED)
            selecteditem = index;
        else if ((itemstate == WIDGETSTATE_UNSELECTED || itemstate == WIDGETSTATE_INDETERMINATE) &&
                 index == GetSelectedItem())
            selecteditem = -1;
        items[index].state = itemstate;
        Paint();
    }

    void Widget::SetItemState(int index, bool selected)
    {
        // The conditional yields an int and so picks the int overload; passing the bool on would
        // make this method call itself without end.
        SetItemState(index, selected ? 1 : 0);
    }

    int Widget::GetItemState(int index)
    {
        CheckItemIndex(index);
        return items[index].state;
    }

    void Widget::SetItemText(int index, const WString& itemtext)
    {
        CheckItemIndex(index);
        items[index].text = itemtext;
        // The filtered list holds copies: refresh them so no stale text stays behind.
        if (filter.GetSize() > 0)
            ApplyFilter();
        Paint();
    }

    // Unlike SetItemText, this asserts the index instead of raising the runtime error, and ends in
    // Redraw rather than Paint.
    void Widget::UpdateItemText(int index, const WString& itemtext)
    {
        Assert(index >= 0 && index < int(items.size()));
        items[index].text = itemtext;
        if (filter.GetSize() > 0)
            ApplyFilter();
        Redraw();
    }

    WString Widget::GetItemText(int index)
    {
        CheckItemIndex(index);
        return items[index].text;
    }

    void Widget::SetItemIcon(int index, std::shared_ptr<Icon> itemicon, float scale)
    {
        CheckItemIndex(index);
        items[index].icon = std::move(itemicon);
        items[index].iconscale = scale;
        Paint();
    }

    void Widget::SetItemPixmap(int index, std::shared_ptr<Pixmap> itempixmap)
    {
        CheckItemIndex(index);
        items[index].pixmap = std::move(itempixmap);
        Paint();
    }

    void Widget::SetItemExtra(int index, std::shared_ptr<Object> extra)
    {
        CheckItemIndex(index);
        items[index].extra = std::move(extra);
    }

    std::shared_ptr<Object> Widget::GetItemExtra(int index)
    {
        CheckItemIndex(index);
        return items[index].extra;
    }

    void Widget::SortItems()
    {
        // Orders by UTF-16 code units, not by language rules: "Z" comes before "a". Items with
        // equal texts may change places, as std::sort is not stable.
        std::sort(items.begin(), items.end(), [](const WidgetItem& a, const WidgetItem& b) {
            return std::u16string(a.text) < std::u16string(b.text);
        });
        // The old index would name a different item after sorting. The items' own states move with
        // them, so GetSelectedItem can still find a selected one.
        selecteditem = -1;
        Redraw();
    }

    // Matches the whole text, not a part of it, and returns the first hit or -1. Without case
    // sensitivity both sides are lowercased before comparing.
    int Widget::FindItem(const WString& itemtext, bool casesensitive)
    {
        const WString wanted = casesensitive ? itemtext : itemtext.Lower();
        for (int i = 0; i < int(items.size()); ++i)
        {
            if ((casesensitive ? items[i].text : items[i].text.Lower()) == wanted)
                return i;
        }
        return -1;
    }

    void Widget::SetFilter(const WString& newfilter)
    {
        if (newfilter == filter)
            return;
        filter = newfilter;
        ApplyFilter();
        Redraw();
    }

    void Widget::SetItemRange(int first, int count)
    {
        itemrange = iVec2(first, count);
    }

    // --- Values ---

    void Widget::SetRange(double minimum, double maximum, double newstep)
    {
        if (!std::isnan(range.x) && !std::isnan(range.y) && range.x == minimum && range.y == maximum)
            return;
        range = dVec2(minimum, maximum);
        // Clamps the current value to the new range, which must therefore be stored first: value 7
        // becomes 5 when the range shrinks from 0..9 to 0..5.
        SetValue(value);
        step = newstep;
        Redraw();
    }

    void Widget::SetValue(double x)
    {
        // NaN is stored unclamped. It needs its own path because NaN never equals itself, so the
        // equality test further down would redraw on every repeated call.
        if (std::isnan(x))
        {
            if (std::isnan(value))
                return;
            value = x;
            Redraw();
            return;
        }
        // A NaN bound leaves its side open: with a minimum of 0 and a NaN maximum, 12 stays 12 and
        // -3 becomes 0.
        if (!std::isnan(range.x) && x <= range.x)
            x = range.x;
        if (!std::isnan(range.y) && range.y < x)
            x = range.y;
        // Compared after clamping, so asking for 20 while already at a maximum of 9 causes no
        // redraw.
        if (x == value)
            return;
        value = x;
        Redraw();
    }

    double Widget::GetValue() const
    {
        return value;
    }

    dVec2 Widget::GetRange() const
    {
        return range;
    }

    void Widget::SetProgress(double x)
    {
        if (x == progress)
            return;
        progress = x;
        Redraw();
    }

    double Widget::GetProgress() const
    {
        return progress;
    }

    // --- Text ---

    void Widget::SetText(const WString& newtext)
    {
        if (newtext == text)
            return;
        text = newtext;
        Redraw();
    }

    // The base has no text selection, so asking for the selected part gives an empty string.
    WString Widget::GetText(bool selection) const
    {
        return selection ? WString() : text;
    }

    void Widget::AddText(const WString& more)
    {
        SetText(text + more);
    }

    // Compares the children's text without regard to case. All direct children are checked before
    // any is searched deeper, so a direct match wins over a nested one under an earlier sibling.
    std::shared_ptr<Widget> Widget::FindChild(const WString& name, bool recursive)
    {
        const WString wanted = name.Lower();
        for (const auto& kid : kids)
        {
            if (kid->text.Lower() == wanted)
                return kid;
        }
        if (!recursive)
            return nullptr;
        for (const auto& kid : kids)
        {
            if (auto found = kid->FindChild(name, true))
                return found;
        }
        return nullptr;
    }

    void Widget::SetFontScale(float scale)
    {
        if (scale == fontscale)
            return;
        BeginUpdate();
        const WString kept = GetText(false);
        // SetText ignores an equal text, so the text is emptied first; otherwise the second call
        // would return early and not run under the new scale.
        SetText(WString());
        fontscale = scale;
        SetText(kept);
        EndUpdate();
        Redraw();
    }

    void Widget::SetFontBold(bool newbold)
    {
        if (newbold == bold)
            return;
        bold = newbold;
        Redraw();
    }

    std::shared_ptr<Font> Widget::GetFont() const
    {
        return font;
    }

    // --- State and images ---

    void Widget::SetState(WidgetState newstate)
    {
        if (newstate == state)
            return;
        state = newstate;
        Redraw();
    }

    void Widget::SetState(bool selected)
    {
        SetState(WidgetState(selected ? 1 : 0));
    }

    WidgetState Widget::GetState() const
    {
        return state;
    }

    void Widget::SetPixmap(std::shared_ptr<Pixmap> newpixmap, PixmapAlignment newalignment, int filter)
    {
        // A pending icon must not count as unchanged: its pixmap is still empty, so setting a null
        // pixmap would return here and the icon would appear later after all.
        if (newpixmap == pixmap && newalignment == pixmapalignment && filter == pixmapfilter && !iconpending)
            return;
        iconpending = false;
        const auto ui = GetInterface();
        // In an interface without a window, three-channel images are converted to RGBA. If the
        // conversion yields nothing, the given pixmap is kept.
        if (newpixmap && ui && !ui->GetWindow() &&
            (newpixmap->format == TEXTURE_RGB || newpixmap->format == TEXTURE_BGR))
        {
            if (auto converted = newpixmap->Convert(TEXTURE_RGBA))
                newpixmap = converted;
        }
        pixmapalignment = newalignment;
        pixmap = std::move(newpixmap);
        pixmapfilter = filter;
        icon.reset();
        texture.reset();
        Redraw();
    }

    std::shared_ptr<Pixmap> Widget::GetPixmap() const
    {
        RasterizePendingIcon();
        return pixmap;
    }

    void Widget::SetIcon(std::shared_ptr<Icon> newicon, PixmapAlignment newalignment, float scale)
    {
        if (newicon == icon && newalignment == pixmapalignment && scale == iconscale)
            return;
        pixmapalignment = newalignment;
        iconscale = scale;
        // A hidden widget's icon becomes pixels when the widget is drawn or its pixmap is asked for: a start-up
        // builds many hidden pages, and rasterising their icons cost a fifth of the time to the first window.
        const bool later = newicon && GetHidden(true);
        // SetPixmap clears both icon and iconpending, so those are assigned after it. It may also
        // return early, which is why the texture is reset again below.
        SetPixmap(newicon && !later ? newicon->Rasterize(scale * InterfaceScale()) : nullptr, newalignment, 0);
        icon = std::move(newicon);
        iconpending = later;
        texture.reset();
        pixmapfilter = 0;
        Redraw();
    }

    float Widget::InterfaceScale() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetScale() : 1.0f;
    }

    void Widget::RasterizePendingIcon() const
    {
        if (!iconpending)
            return;
        iconpending = false;
        // Uses the scales in force now, not those at the time of SetIcon: an icon scale of 0.5 in
        // an interface scaled by 2 rasterises at 1.
        pixmap = icon ? icon->Rasterize(iconscale * InterfaceScale()) : nullptr;
    }

    // --- Hidden ---

    void Widget::SetHidden(bool hide)
    {
        if (hide)
            Hide();
        else
            Show();
    }

    // The pointer and focus notices go out while the widget still counts as shown; the flag is set
    // afterwards.
    void Widget::Hide()
    {
        if (hidden)
            return;
        const auto ui = GetInterface();
        // Used for the focus comparison, and also keeps the widget alive while the handlers below
        // run.
        const auto self = std::static_pointer_cast<Widget>(SharedFromThis());
        if (ui)
        {
            const iVec2 pointer = ui->mouseposition;
            auto under = FindWidgetAtPoint(pointer.x, pointer.y);
            (under ? under : self)->MouseLeave(INT_MAX, INT_MAX);
            // The focus is dropped here too, so the widget is told once rather than again at the next GetFocus.
            if (ui->GetFocus() == self)
            {
                LoseFocus();
                ui->DropFocus();
            }
            if (const auto over = ui->GetWidgetAtPoint(pointer.x, pointer.y))
                ui->SetCursor(over->cursor);
        }
        // Tested again because MouseLeave and LoseFocus are virtual and may have hidden the widget
        // already; then only its entities remain to be hidden.
        if (!hidden)
        {
            hidden = true;
            if (ui)
            {
                const iVec2 at = GetPosition(true);
                ui->Redraw(at.x, at.y, size.x, size.y);
            }
            HideEntities(false);
            QueueRebuild(true);
        }
        else
            HideEntities(false);
        // A parent that is hidden itself, or lies under a hidden ancestor, needs no redraw.
        if (const auto owner = GetParent(); owner && !owner->GetHidden(true))
            owner->Redraw();
    }

    void Widget::Show()
    {
        if (!hidden)
            return;
        if (const auto ui = GetInterface())
        {
            const iVec2 pointer = ui->mouseposition;
            auto under = FindWidgetAtPoint(pointer.x, pointer.y);
            if (!under)
                under = std::static_pointer_cast<Widget>(SharedFromThis());
            const iVec2 at = GetPosition(true);
            const int lx = pointer.x - at.x, ly = pointer.y - at.y;
            // The right and bottom edges are outside: for a widget at x 40 with width 100, pointer
            // 139 gives 99 and enters, while 140 gives 100 and leaves.
            if (lx >= 0 && lx < size.x && ly >= 0 && ly < size.y)
                under->MouseEnter(lx, ly);
            else
                under->MouseLeave(lx, ly);
            under->MouseMove(lx, ly);
        }
        // The mouse handlers above may have shown the widget themselves, in which case the work is
        // done.
        if (!hidden)
            return;
        hidden = false;
        if (const auto owner = GetParent())
            owner->Redraw();
        // Each entity follows its own block's flag, so blocks that were hidden on their own stay
        // hidden when the widget returns.
        HideEntitiesAsBlocks();
        QueueRebuild(true);
    }

    // Here recursive means upwards: a widget whose own flag is clear still counts as hidden when
    // an ancestor is hidden.
    bool Widget::GetHidden(bool recursive) const
    {
        if (hidden)
            return true;
        if (!recursive)
            return false;
        for (auto walk = GetParent(); walk; walk = walk->GetParent())
        {
            if (walk->hidden)
                return true;
        }
        return false;
    }

    // --- Enabled and other flags ---

    void Widget::Enable()
    {
        if (!disabled)
            return;
        disabled = false;
        Redraw();
    }

    void Widget::Disable()
    {
        if (disabled)
            return;
        disabled = true;
        Redraw();
    }

    // Ancestors always count, so calling Enable on a child has no visible effect here while a
    // parent is still disabled.
    bool Widget::IsDisabled() const
    {
        if (disabled)
            return true;
        for (auto walk = GetParent(); walk; walk = walk->GetParent())
        {
            if (walk->disabled)
                return true;
        }
        return false;
    }

    void Widget::SetInteractive(bool on)
    {
        interactive = on;
    }

    bool Widget::GetInteractive() const
    {
        return interactive;
    }

    void Widget::SetDraggable(bool on)
    {
        draggable = on;
    }

    // Only records the flag; the base asks for no redraw, and Collapse behaves the same way.
    void Widget::Expand()
    {
        expanded = true;
    }

    void Widget::Collapse()
    {
        expanded = false;
    }

    bool Widget::Collapsed() const
    {
        return !expanded;
    }

    void Widget::SetCornerRadius(int newradius)
    {
        if (newradius == radius)
            return;
        radius = newradius;
        Redraw();
    }

    // Limits the radius to half the shorter side: 20 on a 100 by 30 widget gives 15. The requested
    // value stays in radius, so it applies in full again once the widget grows.
    int Widget::GetCornerRadius() const
    {
        return std::min({radius, size.y / 2, size.x / 2});
    }
}
