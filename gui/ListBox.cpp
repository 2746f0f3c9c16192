/*
 * Keeps a scrollable list of items in which a row number and an item index differ as soon as a
 * filter is set; ItemOfRow and RowOfItem convert between them. Clicks and arrow keys find an item
 * through its row, change the selection and scroll it into view, and Draw then builds blocks for
 * the visible rows from scrollOffset. The scroll bar works in whole rows and feeds the offset back
 * through its listener. After a change to items or filter, the rows must be brought up to date
 * before UpdateScrollBar, which counts them. With an owner set, the list acts as a combo box's
 * popup.
 */
#include "gui/ListBox.h"

#include "core/Events.h"
#include "gui/ComboBox.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/Slider.h"
#include "gui/Window.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    // Turns the scroll bar's actions into the list's scroll offset. Holds the list weakly, so the listener never
    // keeps a list alive; it goes with the scroll bar, its source.
    class ListBoxScrollListener : public Object
    {
    public:
        explicit ListBoxScrollListener(std::weak_ptr<ListBox> list) : list(std::move(list)) {}

        // The bar's value counts rows, so the row height turns it into pixels: value 3 with
        // 20-pixel rows gives offset 60. Returns false once the action is handled, and true when
        // the list is gone or the event is not from its bar. The extra object must be a
        // ListBoxScrollListener, as the cast is unchecked.
        static bool OnAction(const Event& event, std::shared_ptr<Object> extra)
        {
            const auto self = static_cast<ListBoxScrollListener*>(extra.get());
            const auto target = self->list.lock();
            if (!target || !target->scrollBar || event.source != target->scrollBar)
                return true;
            const int offset = target->GetItemHeight() * event.data;
            if (offset != target->scrollOffset)
            {
                target->scrollOffset = offset;
                target->Redraw();
            }
            return false;
        }

    private:
        std::weak_ptr<ListBox> list;
    };

    namespace
    {
        float ScaleOf(const Widget& widget)
        {
            const auto ui = widget.GetInterface();
            return ui ? ui->GetScale() : 1.0f;
        }
    }

    // The width is copied at construction, so a later change of the interface's setting does not
    // reach an existing list.
    ListBox::ListBox() : scrollBarWidth(Interface::scrollbarsize)
    {
    }

    ListBox::~ListBox()
    {
        scrollBar.reset();
        owner.reset();
    }

    std::shared_ptr<ListBox> CreateListBox(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                           int style)
    {
        if (!parent)
            return nullptr;
        auto list = std::make_shared<ListBox>();
        if (!list->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        list->QueueRebuild(false);
        // A width of 12 at scale 1.5 gives an 18-pixel bar; in a list 300 wide it starts at x =
        // 282.
        const float w = float(list->scrollBarWidth) * ScaleOf(*list);
        list->scrollBar = CreateSlider(int(float(width) - w), 0, int(w), height, list,
                                       SLIDER_SCROLLBAR | SLIDER_VERTICAL);
        if (list->scrollBar)
        {
            // A new list has no rows to scroll, so the bar stays hidden until UpdateScrollBar
            // finds that the rows overflow the height.
            list->scrollBar->Hide();
            ListenEvent(EVENT_WIDGETACTION, list->scrollBar, &ListBoxScrollListener::OnAction,
                        std::make_shared<ListBoxScrollListener>(list));
        }
        if (const auto ui = list->GetInterface())
        {
            const iVec2 at = list->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return list;
    }

    // --- Rows ---

    bool ListBox::Listed(const WidgetItem& item) const
    {
        // An item is listed when the filter occurs anywhere in its text, not only at the start.
        return item.text.Find(filter) >= 0;
    }

    void ListBox::RefreshRows()
    {
        // Without a filter the rows stay empty, and the lookups treat row and item index as the
        // same number.
        rows.clear();
        if (filter.GetSize() == 0)
            return;
        // Going through the items in order leaves the rows ascending, which the binary search in
        // RowOfItem depends on.
        for (int i = 0; i < int(items.size()); ++i)
        {
            if (Listed(items[size_t(i)]))
                rows.push_back(i);
        }
    }

    int ListBox::CountRows() const
    {
        return filter.GetSize() > 0 ? int(rows.size()) : int(items.size());
    }

    // With a filter that leaves rows {2, 5, 9}, row 1 gives item 5 and row 3 gives -1. Callers use
    // the -1 to detect empty space and the ends of the list.
    int ListBox::ItemOfRow(int row) const
    {
        if (row < 0 || row >= CountRows())
            return -1;
        return filter.GetSize() > 0 ? rows[size_t(row)] : row;
    }

    int ListBox::RowOfItem(int index) const
    {
        if (index < 0 || index >= int(items.size()))
            return -1;
        if (filter.GetSize() == 0)
            return index;
        // lower_bound finds the first entry not below the index, so the equality test is needed:
        // in {2, 5, 9} item 6 lands on 9 and must give -1.
        const auto found = std::lower_bound(rows.begin(), rows.end(), index);
        return found != rows.end() && *found == index ? int(found - rows.begin()) : -1;
    }

    int ListBox::GetItemHeight()
    {
        const auto ui = GetInterface();
        const int t = ui ? ui->GetTextHeight(font, fontscale, bold ? 1 : 0) : 0;
        // A font without height (a zero font scale, a world interface without a font) still gets rows one pixel
        // high, so nothing divides by zero.
        return std::max(Round(float(t) * 1.5f), 1);
    }

    // With 20-pixel rows, offset 50 and height 100, first is 2 and last is 150 / 20 + 1 = 8, so a
    // row cut off at either edge is included. The clamps give an empty range when the offset lies
    // beyond the remaining rows.
    void ListBox::VisibleRows(int& first, int& last)
    {
        const int H = GetItemHeight();
        const int n = CountRows();
        first = std::clamp(scrollOffset / H, 0, n);
        last = std::clamp((scrollOffset + size.y) / H + 1, first, n);
    }

    // --- Scrolling ---

    bool ListBox::ScrollBarShown() const
    {
        return scrollBar && !scrollBar->GetHidden(true);
    }

    // Moves only the content; a caller that wants the bar to agree sets its value too, as
    // SelectItem does.
    void ListBox::ScrollTo(int offset)
    {
        if (offset == scrollOffset)
            return;
        scrollOffset = offset;
        Redraw();
    }

    void ListBox::UpdateScrollBar()
    {
        if (!scrollBar)
            return;
        const int H = GetItemHeight();
        const int n = CountRows();
        const int visible = Round(float(size.y) / float(H));
        // The product is taken in 64 bits so that a very long list cannot overflow it. At height
        // 200, ten 20-pixel rows fit and an eleventh brings the bar up.
        if (int64_t(n) * H <= size.y)
        {
            scrollBar->Hide();
            // With the bar gone the user could not scroll back, so the rows return to the top.
            ScrollTo(0);
            return;
        }
        const float b = float(scrollBarWidth) * ScaleOf(*this);
        scrollBar->SetShape(int(float(size.x) - b), 0, int(b), size.y);
        scrollBar->Show();
        // The bar counts in rows: a height of 200 with 20-pixel rows shows 10 of n. The range
        // comes first so that the value is set against the new limits.
        scrollBar->SetRange(visible, n, 1);
        scrollBar->SetValue(Round(float(scrollOffset) / float(H)));
        // Sends the bar's own action to OnAction, which derives the offset from the value the bar
        // ended up with. Offset 47 with 20-pixel rows asks for row 2, and if the bar takes it the
        // offset becomes 40.
        EmitEvent(Event(EVENT_WIDGETACTION, scrollBar, int(scrollBar->GetValue())), true);
    }

    // An item hidden by the filter has no row and causes no scrolling. With 20-pixel rows, height
    // 100 and offset 0, row 7 starts at 140, so the offset becomes 160 - 100 + 1 = 61 and the row
    // sits at the bottom edge. A row above the view is put at the top.
    void ListBox::EnsureVisible(int index)
    {
        const int row = RowOfItem(index);
        if (row < 0)
            return;
        const int H = GetItemHeight();
        const int t = row * H - scrollOffset;
        if (t > size.y)
            ScrollTo((row + 1) * H - size.y + 1);
        else if (t < 0)
            ScrollTo(row * H);
    }

    void ListBox::MouseWheel(int delta, int x, int y)
    {
        if (!ScrollBarShown())
            return;
        scrollBar->MouseWheel(delta, x, y);
        // Replays the pointer position, so a popup list can highlight the row under a pointer that
        // has not moved itself. A list without an owner ignores it.
        MouseMove(x, y);
    }

    // --- Blocks ---

    void ListBox::UpdateScale()
    {
        // The background must be block 0, because Draw keeps that one and replaces the rest.
        blocks.clear();
        const int H = GetItemHeight();
        const int row = RowOfItem(GetSelectedItem());
        AddBlock(iVec2(0, 0), size, color[WIDGETCOLOR_BACKGROUND]);
        AddBlock(iVec2(0, row * H - scrollOffset), iVec2(size.x, H), color[WIDGETCOLOR_SELECTION]);
        // The row is -1 when nothing is selected or the filter hides the selection; the block is
        // then added but not shown.
        blocks.back().hidden = row < 0;
        AddBlock(iVec2(0, 0), size, color[WIDGETCOLOR_BORDER], true);
        UpdateScrollBar();
    }

    void ListBox::Draw(int, int, int, int)
    {
        if (blocks.empty())
            UpdateScale();
        const float s = ScaleOf(*this);
        const int H = GetItemHeight();
        const bool bar = ScrollBarShown();
        const int sb = bar ? int(float(scrollBarWidth) * s) : 0;
        const int inset = Round(s * 4.0f);
        const int sel = GetSelectedItem();

        blocks[0].Cover(iVec2(size.x - sb, size.y), color[WIDGETCOLOR_SUNKEN], false);
        blocks[0].radius = 0;
        blocks[0].gradient = 1.0f;
        // Cuts the list back to the background, so the blocks of the previous draw do not pile up.
        blocks.resize(1);

        // Only the rows that meet the widget get blocks: a long list costs what it shows.
        int first = 0, last = 0;
        VisibleRows(first, last);
        for (int row = first; row < last; ++row)
        {
            const int index = ItemOfRow(row);
            const WidgetItem& item = items[size_t(index)];
            // A multiple selection can highlight several items by their state, but only the
            // current item takes the selected-text colour below.
            if (item.state == WIDGETSTATE_SELECTED || index == sel)
                AddBlock(iVec2(0, row * H - scrollOffset), iVec2(size.x - sb, H), color[WIDGETCOLOR_SELECTION]);
            const Vec4 ink = color[index == sel ? WIDGETCOLOR_SELECTEDTEXT : WIDGETCOLOR_FOREGROUND];
            const int y = 1 - scrollOffset + row * H;
            // The caption's index is kept, not a reference, because adding the image can move the
            // blocks in memory.
            const int caption = AddBlock(item.text, iVec2(inset, y), iVec2(size.x - sb, H), ink, TEXT_LEFT | TEXT_MIDDLE);
            int image = -1;
            if (item.icon)
            {
                image = AddBlock(item.icon, iVec2(inset, y + 1), fontscale, ink);
                if (image >= 0)
                    blocks[size_t(image)].size = iVec2(Round(float(item.icon->size.x) * fontscale * s),
                                                       Round(float(item.icon->size.y) * fontscale * s));
            }
            else if (item.pixmap)
            {
                image = AddBlock(item.pixmap, iVec2(inset, y + 1), ink);
                // A pixmap is fitted to a square a little smaller than the row, 18 by 18 in a row
                // of 21, whereas an icon keeps its own proportions.
                if (image >= 0)
                    blocks[size_t(image)].size = iVec2(H - 3, H - 3);
            }
            // Only an image that really got a block pushes the text aside: with inset 4 and an
            // image 16 wide, the caption moves from x = 4 to 24.
            if (image >= 0)
                blocks[size_t(caption)].position.x += blocks[size_t(image)].size.x + inset;
        }
        // The frame stops at the left edge of the bar when one is shown.
        AddBlock(iVec2(0, 0), iVec2(bar ? scrollBar->position.x : size.x, size.y), color[WIDGETCOLOR_BORDER], true);
    }

    // --- Mouse ---

    void ListBox::MouseMove(int x, int y)
    {
        // Only a popup list selects by hovering; in any other list the selection waits for a click
        // or key.
        if (owner.expired())
            return;
        const bool bar = ScrollBarShown();
        // While the bar is dragged, the pointer may stray over the rows without changing the
        // highlight.
        if (bar && scrollBar->dragging)
            return;
        const int d = bar ? int(float(scrollBarWidth) * ScaleOf(*this)) : 0;
        if (x <= 0 || x >= size.x - d - 1 || y <= 1 || y >= size.y - 1)
            return;
        // The row under the pointer becomes the highlighted selection of the drop-down list.
        const int index = ItemOfRow((scrollOffset + y - 1) / GetItemHeight());
        if (index >= 0)
            SelectItem(index);
    }

    void ListBox::MouseEnter(int, int) {}
    void ListBox::MouseLeave(int, int) {}
    void ListBox::MouseUp(int, int, int) {}

    void ListBox::MouseDown(int button, int x, int y)
    {
        if (button != MOUSE_LEFT && button != MOUSE_RIGHT)
            return;
        if (x < 0 || x >= size.x || y < 0 || y >= size.y)
            return;
        const int index = ItemOfRow((y + scrollOffset) / GetItemHeight());
        // Holding the lock to the end keeps the combo box alive while events are emitted and its
        // popup closes.
        const auto combo = owner.lock();
        if (index < 0)
        {
            // A click below the last row forgets the range's fixed end, and also closes a popup
            // that is being filtered.
            anchor = -1;
            if (combo && filter.GetSize() > 0)
                combo->ClosePopup();
            return;
        }
        const int sel = GetSelectedItem();
        // The old anchor is read before it is overwritten, since ClickMultiple needs it as the far
        // end of a Shift range. Without one the current selection serves.
        const int previous = anchor == -1 ? sel : anchor;
        anchor = index;
        if (button == MOUSE_RIGHT)
        {
            // A right click reports the item under the pointer but leaves the selection as it was.
            EmitWidgetEvent(EVENT_WIDGETMENU, index, x, y);
            return;
        }
        // While a filter is set, the multiple-selection rules are bypassed and a click picks a
        // single item.
        if (filter.GetSize() > 0)
        {
            if (index != sel)
            {
                SelectItem(index);
                EmitWidgetEvent(EVENT_WIDGETSELECT, index);
            }
        }
        else if (style & LISTBOX_MULTISELECT)
            ClickMultiple(index, previous);
        else
            ClickSingle(index);
        if (!combo)
            return;
        // The combo box takes the chosen item and reports it as its own choice; its popup closes.
        if (combo->GetSelectedItem() != index)
        {
            // The combo box is changed before its event is emitted, so a listener that asks it for
            // the selection gets the new item. Picking the item it already has emits no combo
            // event but still closes the popup.
            combo->SelectItem(index);
            EmitEvent(EVENT_WIDGETSELECT, combo, index);
        }
        combo->ClosePopup();
    }

    // Clicking the current item again emits nothing. Otherwise the deselect event goes out first,
    // then the selection moves, then the select event follows.
    void ListBox::ClickSingle(int index)
    {
        const int sel = GetSelectedItem();
        if (index == sel)
            return;
        EmitWidgetEvent(EVENT_WIDGETDESELECT, sel);
        SelectItem(index);
        EmitWidgetEvent(EVENT_WIDGETSELECT, index);
    }

    void ListBox::ClickMultiple(int index, int previous)
    {
        // The window's key state replaces the flags kept by KeyDown and KeyUp; without a window
        // those flags decide.
        if (const auto ui = GetInterface())
        {
            if (const auto window = ui->GetWindow())
            {
                shiftHeld = window->KeyDown(KEY_SHIFT);
                controlHeld = window->KeyDown(KEY_CONTROL);
            }
        }
        const int n = int(items.size());
        if (shiftHeld && previous >= 0 && previous < n)
        {
            // MouseDown has already moved the anchor to the clicked item, so it is put back to
            // keep the fixed end. A click on 2, then Shift-clicks on 5 and 3, select 2 to 5 and
            // then 2 to 3, with deselect events for 4 and 5 only.
            anchor = previous;
            const int low = std::min(previous, index), high = std::max(previous, index);
            for (int i = 0; i < n; ++i)
            {
                auto& item = items[size_t(i)];
                const bool inside = i >= low && i <= high;
                if (!inside && item.state == WIDGETSTATE_SELECTED)
                {
                    item.state = WIDGETSTATE_UNSELECTED;
                    EmitWidgetEvent(EVENT_WIDGETDESELECT, i);
                }
                else if (inside && item.state != WIDGETSTATE_SELECTED)
                {
                    item.state = WIDGETSTATE_SELECTED;
                    EmitWidgetEvent(EVENT_WIDGETSELECT, i);
                }
            }
            // The clicked end is the selection, so the highlight never rests on an item outside the range.
            selecteditem = index;
            Redraw();
            return;
        }
        // A click without Control clears the other selected items first, with an event for each
        // one that changes.
        if (!controlHeld)
        {
            for (int i = 0; i < n; ++i)
            {
                if (i == index || items[size_t(i)].state != WIDGETSTATE_SELECTED)
                    continue;
                items[size_t(i)].state = WIDGETSTATE_UNSELECTED;
                EmitWidgetEvent(EVENT_WIDGETDESELECT, i);
            }
        }
        // Control toggles the clicked item and leaves the others alone; a plain click selects it
        // even if it was selected already.
        const bool select = !controlHeld || items[size_t(index)].state != WIDGETSTATE_SELECTED;
        SetItemState(index, select ? WIDGETSTATE_SELECTED : WIDGETSTATE_UNSELECTED);
        EmitWidgetEvent(select ? EVENT_WIDGETSELECT : EVENT_WIDGETDESELECT, index);
    }

    void ListBox::DoubleClick(int button, int x, int y)
    {
        if (button != MOUSE_LEFT || x < 0 || x >= size.x || y < 0 || y >= size.y)
            return;
        const int index = ItemOfRow((y + scrollOffset) / GetItemHeight());
        if (index >= 0)
            EmitWidgetEvent(EVENT_WIDGETACTION, index);
    }

    // --- Keys and focus ---

    bool ListBox::HandleEnter()
    {
        // A popup list that has the focus (on an interface without windows) commits through its combo box.
        if (const auto combo = owner.lock())
            return combo->KeyDown(KEY_ENTER);
        // Without a selection there is nothing to act on, and false tells the caller that Enter
        // was not used.
        const int sel = GetSelectedItem();
        if (sel < 0)
            return false;
        EmitWidgetEvent(EVENT_WIDGETACTION, sel);
        return true;
    }

    bool ListBox::HandleEscape()
    {
        const auto combo = owner.lock();
        if (!combo || !combo->open)
            return Widget::HandleEscape();
        combo->CancelPopup();
        return true;
    }

    void ListBox::LoseFocus()
    {
        // Once the focus is gone, the release of Shift or Control may be reported elsewhere, so
        // the flags are cleared here or they would stick.
        anchor = -1;
        shiftHeld = false;
        controlHeld = false;
        // A popup panel on the combo box's own interface closes when the focus goes anywhere but the combo box; a
        // popup window that loses the activation closes unless it went back to the form.
        const auto combo = owner.lock();
        const auto ui = GetInterface();
        if (!combo || !combo->open || !ui)
            return;
        if (!combo->popupWindow && ui->GetFocus() != combo)
            combo->CancelPopup();
        else if (combo->popupWindow && !ui->GetFocus())
            combo->CheckActivationSoon();
    }

    bool ListBox::OwnedKeyDown(int key)
    {
        if (key != KEY_RIGHT && key != KEY_DOWN && key != KEY_LEFT && key != KEY_UP)
            return false;
        const int step = key == KEY_RIGHT || key == KEY_DOWN ? 1 : -1;
        const int sel = GetSelectedItem();
        // No selection counts as row -1, so a step down reaches row 0, while a step up finds no
        // item and changes nothing. The arrow key is reported as handled in both cases.
        const int index = ItemOfRow((sel < 0 ? -1 : RowOfItem(sel)) + step);
        if (index >= 0)
            SelectItem(index);
        return true;
    }

    bool ListBox::KeyDown(int key)
    {
        if (!owner.expired())
            return OwnedKeyDown(key);
        switch (key)
        {
        case KEY_RIGHT:
        case KEY_DOWN:
            StepSelection(1);
            break;
        case KEY_LEFT:
        case KEY_UP:
            StepSelection(-1);
            break;
        case KEY_CONTROL:
            controlHeld = true;
            break;
        case KEY_SHIFT:
            shiftHeld = true;
            break;
        default:
            break;
        }
        // The base gets the key as well, even after an arrow has moved the selection.
        return Widget::KeyDown(key);
    }

    void ListBox::StepSelection(int step)
    {
        const int sel = GetSelectedItem();
        const int row = sel < 0 ? -1 : RowOfItem(sel);
        // Steps by row, not by index: with rows {2, 5, 9} a step down from item 5 reaches 9. Past
        // either end the result is -1, so the selection stops there and does not wrap.
        const int index = ItemOfRow(row + step);
        if (index < 0)
            return;
        // Shift extends a multiple selection: the new item joins it and becomes the moving end, so each press
        // reaches one item further.
        if (shiftHeld && (style & LISTBOX_MULTISELECT))
            SetItemState(index, WIDGETSTATE_SELECTED);
        else
            SelectItem(index);
        EmitWidgetEvent(EVENT_WIDGETSELECT, index);
    }

    void ListBox::KeyUp(int key)
    {
        if (key == KEY_CONTROL)
            controlHeld = false;
        else if (key == KEY_SHIFT)
            shiftHeld = false;
    }

    // --- Items ---

    void ListBox::SelectItem(int index)
    {
        // An index of -1 is let through to clear the selection; it has no row, so nothing scrolls.
        // No select event is emitted here, which is left to callers such as ClickSingle and
        // StepSelection.
        if (index == selecteditem || index < -1 || index >= int(items.size()))
            return;
        const int row = RowOfItem(index);
        if (row >= 0)
        {
            EnsureVisible(index);
            // EnsureVisible leaves a row alone that starts inside the view, so this catches one
            // cut off at the edge. With height 110, 20-pixel rows and offset 0, row 5 ends at 120
            // and the offset becomes 120 - 110 + 1 = 11.
            const int H = GetItemHeight();
            if (row * H - scrollOffset + 1 < 0)
                ScrollTo(row * H + 1);
            else if ((row + 1) * H - scrollOffset + 1 > size.y)
                ScrollTo((row + 1) * H - size.y + 1);
            if (ScrollBarShown())
                scrollBar->SetValue(scrollOffset / H);
        }
        if (style & LISTBOX_MULTISELECT)
        {
            for (int i = 0; i < int(items.size()); ++i)
            {
                if (i == index || items[size_t(i)].state != WIDGETSTATE_SELECTED)
                    continue;
                items[size_t(i)].state = WIDGETSTATE_UNSELECTED;
                EmitWidgetEvent(EVENT_WIDGETDESELECT, i);
            }
        }
        Widget::SelectItem(index);
    }

    // Only selecting scrolls the item into view; deselecting leaves the view where it is.
    void ListBox::SetItemState(int index, int itemstate)
    {
        if (itemstate == WIDGETSTATE_SELECTED)
            EnsureVisible(index);
        Widget::SetItemState(index, itemstate);
    }

    int ListBox::AddItem(const WString& itemtext, bool selected)
    {
        // The base is told not to select, because selecting scrolls and needs the new row and the
        // bar in place first.
        const int index = Widget::AddItem(itemtext, false);
        // The new item has the highest index, so appending it keeps the rows ascending.
        if (filter.GetSize() > 0 && Listed(items.back()))
            rows.push_back(index);
        UpdateScrollBar();
        if (selected)
            SelectItem(index);
        return index;
    }

    void ListBox::CopyItems(const std::vector<WidgetItem>& source, const WString& newfilter)
    {
        items = source;
        filter = newfilter;
        // The old selection and anchor are indexes into the replaced items, so both are dropped,
        // without events.
        selecteditem = -1;
        anchor = -1;
        RefreshRows();
        UpdateScrollBar();
        Redraw();
    }

    void ListBox::ClearItems()
    {
        anchor = -1;
        Widget::ClearItems();
        rows.clear();
        UpdateScrollBar();
    }

    void ListBox::RemoveItem(int index)
    {
        CheckItemIndex(index);
        // The anchor keeps pointing at the same item: from 5 it moves to 4 when item 2 goes, and
        // to -1 when item 5 itself goes.
        if (index == anchor)
            anchor = -1;
        else if (index < anchor)
            --anchor;
        // The rows follow the removal before the base may move the selection.
        std::erase(rows, index);
        // Items behind the removed one move down by one: rows {2, 5, 9} without item 5 become {2,
        // 8}, still ascending.
        for (int& row : rows)
        {
            if (row > index)
                --row;
        }
        Widget::RemoveItem(index);
        // Fewer rows may all fit, or end above the scrolled offset: the scroll bar follows.
        UpdateScrollBar();
    }

    void ListBox::SetItemText(int index, const WString& itemtext)
    {
        Widget::SetItemText(index, itemtext);
        FollowFilter();
    }

    void ListBox::UpdateItemText(int index, const WString& itemtext)
    {
        Widget::UpdateItemText(index, itemtext);
        FollowFilter();
    }

    // A new text can bring an item into the filter or take it out. Without a filter the number of
    // rows does not depend on the texts, so there is nothing to do.
    void ListBox::FollowFilter()
    {
        if (filter.GetSize() == 0)
            return;
        RefreshRows();
        UpdateScrollBar();
    }

    void ListBox::SortItems()
    {
        Widget::SortItems();
        // Sorting moves items to other indexes, so the filtered rows are rebuilt; their number
        // stays the same and the bar needs no update.
        RefreshRows();
    }

    void ListBox::SetItemIcon(int index, std::shared_ptr<Icon> itemicon, float scale)
    {
        // Setting the same icon again does no work, while an index out of range goes on to the
        // base.
        if (index >= 0 && index < int(items.size()) && items[size_t(index)].icon == itemicon)
            return;
        Widget::SetItemIcon(index, std::move(itemicon), scale);
    }

    void ListBox::SetItemPixmap(int index, std::shared_ptr<Pixmap> itempixmap)
    {
        if (index >= 0 && index < int(items.size()) && items[size_t(index)].pixmap == itempixmap)
            return;
        Widget::SetItemPixmap(index, std::move(itempixmap));
    }

    void ListBox::SetFilter(const WString& newfilter)
    {
        BeginUpdate();
        // The base must take the new filter first, since RefreshRows matches the items against it.
        Widget::SetFilter(newfilter);
        RefreshRows();
        UpdateScrollBar();
        EndUpdate();
    }

    // --- Shape ---

    void ListBox::SetShape(int x, int y, int width, int height)
    {
        // An unchanged shape returns early and spares the bar's setup, which depends on both width
        // and height.
        if (position == iVec2(x, y) && size == iVec2(width, height))
            return;
        Widget::SetShape(x, y, width, height);
        UpdateScrollBar();
    }

    // The bar is placed after the base's layout, so that it follows the size the list has by then.
    void ListBox::UpdateLayout()
    {
        Widget::UpdateLayout();
        UpdateScrollBar();
    }
}
