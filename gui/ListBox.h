#pragma once

#include "gui/Widget.h"

#include <vector>

namespace sol
{
    class state;
}

namespace Vornek
{
    class ComboBox;
    class Slider;

    enum ListBoxStyle : int
    {
        LISTBOX_DEFAULT = 0,
        LISTBOX_MULTISELECT = 1,
    };

    // The widget's items as a vertical list of text rows (each optionally with an icon or image), with single or
    // multiple selection, keyboard and mouse navigation, the base's filter and a vertical scroll bar shown only
    // when the rows do not fit. Rows are the listed items: all items, or those matching the filter while one is
    // set. Every index this list reports or takes is an index into the full item list.
    class ListBox : public Widget
    {
    public:
        ListBox();
        ~ListBox() override;

        using Widget::SetItemState;
        using Widget::SetShape;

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
        bool KeyDown(int key) override;
        void KeyUp(int key) override;
        void MouseWheel(int delta, int x, int y) override;
        void SortItems() override;
        void SetItemState(int index, int state) override;
        void EnsureVisible(int index) override;
        void SetItemText(int index, const WString& text) override;
        void SetItemIcon(int index, std::shared_ptr<Icon> icon, float scale = 1.0f) override;
        void SetItemPixmap(int index, std::shared_ptr<Pixmap> pixmap) override;
        void SetFilter(const WString& filter) override;
        void UpdateItemText(int index, const WString& text) override;
        void SelectItem(int index) override;
        int AddItem(const WString& text, bool selected = false) override;
        void ClearItems() override;
        void RemoveItem(int index) override;
        void SetShape(int x, int y, int width, int height) override;
        void UpdateLayout() override;

        // Shows, hides and sets up the scroll bar for the current rows and height.
        virtual void UpdateScrollBar();
        // Round(text height x 1.5) of the widget's font, never below one pixel.
        virtual int GetItemHeight();

        // The number of listed rows; the item shown in a row (-1 outside the rows); the row of an item (-1 when
        // the filter hides it).
        int CountRows() const;
        int ItemOfRow(int row) const;
        int RowOfItem(int index) const;
        // Rows [first, last) that meet the visible area.
        void VisibleRows(int& first, int& last);

        // Replaces the items (and the filter) with copies, as a combo box hands its items to its popup list.
        void CopyItems(const std::vector<WidgetItem>& source, const WString& newfilter);

        // Publishes "ListBoxClass", "CreateListBox" and the LISTBOX_ constants.
        static void BindClass(sol::state* lua);

        // Pixels scrolled: row i starts at i x item height - scrollOffset.
        int scrollOffset = 0;
        std::shared_ptr<Slider> scrollBar;
        // Unscaled width of the scroll bar.
        int scrollBarWidth;
        // Set when the list is a combo box's popup list.
        std::weak_ptr<ComboBox> owner;
        // The item of the last click, the fixed end of a Shift range; -1 for none.
        int anchor = -1;
        bool shiftHeld = false;
        bool controlHeld = false;

    private:
        // Rebuilds the rows from the items and the filter.
        void RefreshRows();
        // After a text changed: the rows and the scroll bar follow the filter.
        void FollowFilter();
        bool Listed(const WidgetItem& item) const;
        bool ScrollBarShown() const;
        // Scrolls to a pixel offset and redraws when it changes.
        void ScrollTo(int offset);
        // The arrow keys: moves (or, with Shift in a multi-selection list, extends) the selection by one row.
        void StepSelection(int step);
        // A left click on an item: the selection rules of each style.
        void ClickSingle(int index);
        void ClickMultiple(int index, int previous);
        // A popup list's keys: the arrows move the highlighted row without events.
        bool OwnedKeyDown(int key);

        // The item index of each row while a filter is set (ascending).
        std::vector<int> rows;
    };

    std::shared_ptr<ListBox> CreateListBox(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                           int style = LISTBOX_DEFAULT);
}
