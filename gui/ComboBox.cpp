/*
 * Runs a drop-down selector: a closed field drawn from four blocks, and a popup list that holds a
 * copy of the items. UpdateScale builds both, so a rebuild also replaces the popup. A left click
 * leads to OpenPopup, which sizes and places the popup; CancelPopup reports the close and then
 * calls ClosePopup. The item methods change the widget's own items and the list alike, because the
 * two share indices. Losing the focus either cancels the popup at once or starts a short timer
 * whose tick decides.
 */
#include "gui/ComboBox.h"

#include "core/Events.h"
#include "core/Timer.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/ListBox.h"
#include "gui/Panel.h"
#include "gui/Slider.h"
#include "gui/Window.h"
#include "image/Icon.h"
#include "math/ScalarMath.h"

#include <algorithm>

namespace Vornek
{
    // Runs the combo box's activation check on its timer's first tick. Holds the combo box weakly, so a pending
    // check never keeps it alive.
    class ComboBoxActivationListener : public Object
    {
    public:
        explicit ComboBoxActivationListener(std::weak_ptr<ComboBox> combo) : combo(std::move(combo)) {}

        static bool OnTick(const Event& event, std::shared_ptr<Object> extra)
        {
            const auto self = static_cast<ComboBoxActivationListener*>(extra.get());
            const auto target = self->combo.lock();
            // A tick counts only if it comes from the timer the combo box holds now. ClosePopup
            // and ReleasePopup reset that timer, so a late tick from an earlier opening cannot
            // close a popup opened since.
            if (!target || !target->activationCheck || event.source != target->activationCheck)
                return true;
            // Cleared before the check, since CheckActivationSoon starts no new timer while this
            // one is held.
            target->activationCheck.reset();
            target->CheckActivation();
            return false;
        }

        static bool OnPopupActivation(const Event& event, std::shared_ptr<Object> extra)
        {
            const auto self = static_cast<ComboBoxActivationListener*>(extra.get());
            const auto target = self->combo.lock();
            // The source is compared because a rebuild replaces popupWindow, and an event from the
            // previous window must not change the state of the new one. Of the two events listened
            // for, EVENT_WINDOWSELECT stores true and EVENT_WINDOWDESELECT stores false.
            if (target && target->popupWindow && event.source == target->popupWindow)
                target->popupActive = event.id == EVENT_WINDOWSELECT;
            return true;
        }

    private:
        std::weak_ptr<ComboBox> combo;
    };

    namespace
    {
        // Long enough for the window system's focus messages of both windows to arrive.
        constexpr int ActivationSettleTime = 50;
    }

    ComboBox::ComboBox() = default;

    ComboBox::~ComboBox()
    {
        // A panel under a world interface's root would stay there, listing for a combo box that is gone. It is taken
        // out quietly: a destructor may run while the event queue is being emptied, so nothing here emits events.
        if (popupPanel)
        {
            // The root's list of kids is edited directly here, where ReleasePopup goes through
            // SetParent.
            if (const auto root = popupPanel->GetParent())
                std::erase(root->kids, popupPanel);
            popupPanel->parent.reset();
        }
        popupPanel.reset();
        list.reset();
        popupInterface.reset();
        popupWindow.reset();
    }

    std::shared_ptr<ComboBox> CreateComboBox(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style)
    {
        if (!parent)
            return nullptr;
        auto combo = std::make_shared<ComboBox>();
        if (!combo->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        // Until UpdateScale has filled the blocks, Draw returns without touching them, and
        // OpenPopup does nothing while there is no list.
        combo->QueueRebuild(false);
        return combo;
    }

    // --- Popup ---

    void ComboBox::ReleasePopup()
    {
        // The list and panel are taken out of their parents before the references go, so a parent
        // that outlives the combo box's popup, such as the root, does not keep them. No
        // EVENT_WIDGETCLOSE is emitted by this method itself, even if the popup was open.
        if (list)
            list->SetParent(nullptr);
        if (popupPanel)
            popupPanel->SetParent(nullptr);
        popupPanel.reset();
        list.reset();
        popupInterface.reset();
        popupWindow.reset();
        activationCheck.reset();
        open = false;
    }

    // Creates the popup hidden, in one of two forms. With a window behind the interface,
    // popupWindow and popupInterface are set and popupPanel stays null; otherwise only popupPanel
    // is set. The other methods tell the forms apart by these pointers. Without an interface, or
    // if the window cannot be created, list stays null, which is why its users test it first.
    void ComboBox::BuildPopup()
    {
        const auto ui = GetInterface();
        if (!ui)
            return;
        if (const auto window = ui->GetWindow())
        {
            popupWindow = CreateWindow(WString(), 0, 0, size.x, 100, window, WINDOW_HIDDEN);
            if (!popupWindow)
                return;
            popupActive = false;
            // The listener holds the combo box weakly, so these two subscriptions do not extend
            // its life.
            const auto listener =
                std::make_shared<ComboBoxActivationListener>(std::static_pointer_cast<ComboBox>(SharedFromThis()));
            ListenEvent(EVENT_WINDOWSELECT, popupWindow, &ComboBoxActivationListener::OnPopupActivation, listener);
            ListenEvent(EVENT_WINDOWDESELECT, popupWindow, &ComboBoxActivationListener::OnPopupActivation, listener);
            popupInterface = CreateInterface(popupWindow);
            // The popup's interface is a separate one, so it gets the field's colour scheme and
            // scale by copy. Later changes reach it through a rebuild.
            for (int i = 0; i < WIDGETCOLOR_COUNT; ++i)
                popupInterface->SetColor(ui->scheme[size_t(i)], i);
            popupInterface->SetScale(ui->GetScale());
            const iVec2 client = popupWindow->ClientSize();
            // This panel stays a local variable on purpose of the two forms: storing it in
            // popupPanel would make the code at the end hide it, and nothing in the window form
            // shows it again.
            const auto panel = CreatePanel(0, 0, client.x, client.y, popupInterface->root, PANEL_BORDER);
            panel->SetLayout(1, 1, 1, 1);
            list = CreateListBox(-1, -1, client.x - 1, client.y, panel, LISTBOX_DEFAULT);
        }
        else
        {
            popupPanel = CreatePanel(0, 0, size.x, 100, ui->root, PANEL_BORDER);
            const iVec2 client = popupPanel->ClientSize();
            list = CreateListBox(-1, -1, client.x - 1, client.y, popupPanel, LISTBOX_DEFAULT);
        }
        if (list)
        {
            list->color = color;
            list->fontscale = fontscale;
            list->bold = bold;
            list->SetLayout(1, 1, 1, 1);
            // The list's sunken colour is replaced by the popup colour. This must follow the copy
            // of the combo box's colours above, which would overwrite it.
            list->color[WIDGETCOLOR_SUNKEN] = list->color[WIDGETCOLOR_POPUP];
            list->owner = std::static_pointer_cast<ComboBox>(SharedFromThis());
            list->CopyItems(items, filter);
        }
        if (popupPanel)
            popupPanel->Hide();
    }

    void ComboBox::UpdateScale()
    {
        // Draw finds the blocks by position, so the order added here is fixed: 0 is the face, 1
        // the border, 2 the caption and 3 the arrow. The popup is rebuilt along with them because
        // its scale and colours are copied when it is built.
        blocks.clear();
        ReleasePopup();
        BuildPopup();
        const int r = GetCornerRadius();
        AddBlock(iVec2(0, 0), size, color[WIDGETCOLOR_BACKGROUND], false, float(r), 1.0f);
        AddBlock(iVec2(0, 0), size, color[WIDGETCOLOR_BORDER], true, float(r));
        AddBlock(WString(), iVec2(textInset, 0), size, color[WIDGETCOLOR_FOREGROUND], TEXT_LEFT | TEXT_MIDDLE);
        const auto ui = GetInterface();
        const auto arrow = ui ? ui->comboboxarrow : nullptr;
        const iVec2 a = arrow ? arrow->size : iVec2(0, 0);
        if (AddBlock(arrow, iVec2(size.x - (a.x + size.y) / 2, (size.y - a.y) / 2), 1.0f, Vec4(1, 1, 1, 1)) < 0)
        {
            // Without the icon the field still has its four blocks; the arrow stays hidden.
            AddBlock(iVec2(0, 0), iVec2(0, 0), Vec4(1, 1, 1, 1));
            blocks.back().hidden = true;
        }
    }

    void ComboBox::ResetColor(int index)
    {
        Widget::ResetColor(index);
        if (!list)
            return;
        // The list copied its colours when it was built, so a colour reset reaches it by building
        // a new popup. Before the first build there is no list, and the method has already
        // returned.
        ReleasePopup();
        UpdateScale();
    }

    void ComboBox::UpdatePopupColors()
    {
        if (!list)
            return;
        const auto listui = list->GetInterface();
        if (listui)
        {
            list->color = listui->scheme;
            list->color[WIDGETCOLOR_SUNKEN] = listui->scheme[WIDGETCOLOR_POPUP];
            if (list->scrollBar)
                list->scrollBar->color = listui->scheme;
            list->Redraw();
        }
        ResetColor(-1);
    }

    void ComboBox::SetPopupColor(float r, float g, float b, float a, int index)
    {
        if (list)
            list->SetColor(r, g, b, a, index, 0);
        SetColor(r, g, b, a, index, 0);
    }

    int ComboBox::PopupWidth()
    {
        const auto ui = GetInterface();
        int width = size.x;
        if (!ui)
            return width;
        // The margin grows with the interface scale: at 1.5 it is Round(18.0) = 18 pixels on top
        // of the widest text. The result is never narrower than the field, and an empty item list
        // gives the field's width.
        const int margin = Round(ui->GetScale() * 12.0f);
        for (const auto& item : items)
            width = std::max(width, margin + ui->GetTextWidth(font, fontscale, item.text, bold ? 1 : 0));
        return width;
    }

    int ComboBox::FitPopup(int height, bool& upward)
    {
        upward = false;
        const auto ui = GetInterface();
        const auto window = ui ? ui->GetWindow() : nullptr;
        if (!window)
            return height;
        const iVec2 field = GetPosition(true) + iVec2(0, size.y - 1);
        // Converts the field's last pixel row from window to screen coordinates, which is what the
        // display lookup and the work area use. If no display contains the point, the requested
        // height is kept.
        const iVec2 q = TransformCoord(field, window, nullptr);
        const auto display = GetDisplayAtPoint(q.x, q.y);
        if (!display)
            return height;
        const iVec4 work = display->ClientArea();
        const int bottom = work.y + work.w;
        if (q.y + height <= bottom)
            return height;
        // popupHeightStep is a public field; the lower limit of 1 keeps a zero out of the
        // remainder operations below.
        const int step = std::max(popupHeightStep, 1);
        const int below = bottom - q.y;
        // Cuts the space below to whole steps. With q.y 900, a work area ending at 1040 and a step
        // of 22, below is 140 and 140 % 22 is 8, so a taller popup becomes 132 pixels high.
        height = std::min(height, below - below % step);
        // Opens upward if the shortened popup would fit above, or if the field's middle lies in
        // the lower half of the work area. The height is then worked out afresh from the items.
        // Continuing the example with a 24 pixel field, a work area starting at 0 and ten items of
        // 22 pixels: above is 876, cut to 858, so the height is the full 220.
        if (q.y - height > work.y || q.y - size.y / 2 > work.y + work.w / 2)
        {
            upward = true;
            const int above = q.y - size.y - work.y;
            height = std::min(list->GetItemHeight() * CountItems(), above - above % step);
        }
        return height;
    }

    void ComboBox::OpenPopup()
    {
        if (!list)
            return;
        const auto ui = GetInterface();
        const int n = CountItems();
        bool upward = false;
        // A popup never shrinks below one pixel, whatever room the screen leaves.
        const int H = std::max(FitPopup(list->GetItemHeight() * n + 2, upward), 1);
        const int W = PopupWidth();
        const iVec2 r = GetPosition(true) + iVec2(0, size.y);
        if (popupWindow)
        {
            const iVec2 t = TransformCoord(r, ui ? ui->GetWindow() : nullptr, nullptr);
            // t.y is the row just below the field. Both directions overlap the field by one pixel
            // row: downward the popup starts on the field's last row, upward it ends on the
            // field's first row.
            const iVec2 at(t.x, upward ? t.y - size.y - H + 1 : t.y - 1);
            popupWindow->SetShape(at.x, at.y, W, H);
            if (list->scrollBar)
            {
                // The popup is hidden and reused between openings, so hover and drag state left
                // from the last time is cleared before it shows.
                list->scrollBar->hoverPart = 0;
                list->scrollBar->dragging = false;
            }
            list->SelectItem(GetSelectedItem());
            popupWindow->SetHidden(false);
            // The window system may not move a window that has never been shown: place it again once it is.
            if (TransformCoord(iVec2(0, 0), popupWindow, nullptr) != at)
                popupWindow->SetShape(at.x, at.y, W, H);
        }
        else if (popupPanel && ui && ui->root)
        {
            const int T = ui->root->GetSize().y;
            const int v = r.y;
            int c = 0, y = v;
            // Goes above the field only if the popup does not fit below and there is more room
            // above. With a root height of 600, a field 24 high ending at 500 and H 200, 700
            // exceeds 600 and 476 exceeds 100, so c is 200 and y is 276. In either direction c is
            // limited to the room there is.
            if (v + H > T && v - size.y > T - v)
            {
                c = std::min(H, v - size.y);
                y = v - size.y - c;
            }
            else
                c = std::min(H, T - v);
            popupPanel->SetShape(r.x, y, size.x, c);
            popupPanel->SetParent(nullptr);
            popupPanel->SetParent(ui->root);
            list->SelectItem(GetSelectedItem());
            popupPanel->Show();
        }
        // The list takes the focus before open is set. If that makes this combo box lose the
        // focus, LoseFocus sees a closed popup and returns; with the two lines swapped it could
        // cancel the popup being opened.
        list->Activate();
        open = true;
        Redraw();
    }

    void ComboBox::ClosePopup()
    {
        if (!open)
            return;
        // Cleared first, so that a LoseFocus caused by hiding the popup or moving the focus
        // returns early and does not start a second close.
        open = false;
        activationCheck.reset();
        const auto ui = GetInterface();
        // Read before the popup is hidden, so that hiding cannot change the answer. The field
        // takes the focus back only if the list had it; a focus already moved to another widget
        // stays there.
        const auto focus = ui ? ui->GetFocus() : nullptr;
        if (popupWindow)
            popupWindow->Hide();
        else if (popupPanel)
            popupPanel->Hide();
        if (list && focus == list)
            Activate();
        Redraw();
    }

    void ComboBox::CancelPopup()
    {
        if (!open)
            return;
        // Emitted ahead of ClosePopup, which reports nothing itself. Code that calls ClosePopup
        // directly therefore closes the popup without this event.
        EmitWidgetEvent(EVENT_WIDGETCLOSE);
        ClosePopup();
    }

    // --- Blocks ---

    void ComboBox::Draw(int, int, int, int)
    {
        if (blocks.size() < 4)
            return;
        const int w = size.x, h = size.y;
        auto& face = blocks[0];
        face.position = iVec2(0, 0);
        face.size = size;
        face.radius = GetCornerRadius();
        const Vec4 background = color[WIDGETCOLOR_BACKGROUND];
        if (open)
        {
            face.color = Vec4(background.x * 0.75f, background.y * 0.75f, background.z * 0.75f, background.w);
            face.gradient = 1.0f;
        }
        else
        {
            face.color = background;
            face.gradient = 0.75f;
        }
        auto& border = blocks[1];
        border.size = size;
        border.radius = face.radius;
        border.color = color[WIDGETCOLOR_BORDER];

        auto& caption = blocks[2];
        // Leaves a square as wide as the field is high for the arrow: a 200 by 24 field with an
        // inset of 4 gives the text 172 pixels.
        caption.size = iVec2(w - textInset - h, h);
        caption.color = color[WIDGETCOLOR_FOREGROUND];
        const int sel = GetSelectedItem();
        caption.hidden = sel < 0;
        if (sel >= 0)
        {
            caption.SetText(items[size_t(sel)].text);
            caption.hidden = caption.text.GetSize() == 0;
        }

        auto& arrow = blocks[3];
        const auto ui = GetInterface();
        if (ui && ui->comboboxarrow)
        {
            // Centres the icon in the square at the right end. For a 10 pixel icon in a 200 by 24
            // field, x is 200 - 34 / 2 = 183, so its middle is at 188, 12 pixels from the edge.
            arrow.position.x = w - (ui->comboboxarrow->size.x + h) / 2;
            arrow.SetIcon(ui, ui->comboboxarrow, 0.75f, color[WIDGETCOLOR_FOREGROUND]);
        }
    }

    // --- Input ---

    void ComboBox::NonClientClick()
    {
        CancelPopup();
    }

    void ComboBox::MouseEnter(int, int) {}
    void ComboBox::MouseLeave(int, int) {}
    void ComboBox::MouseUp(int, int, int) {}

    void ComboBox::MouseDown(int button, int, int)
    {
        if (button != MOUSE_LEFT)
            return;
        if (open)
        {
            CancelPopup();
            return;
        }
        EmitWidgetEvent(EVENT_WIDGETOPEN);
        OpenPopup();
    }

    void ComboBox::LoseFocus()
    {
        if (!open)
            return;
        // The focus taken by another widget closes the popup. A focus dropped with the window's activation keeps
        // it open while the popup window is the active one (the window system may hand the keyboard to it).
        const auto ui = GetInterface();
        const bool elsewhere = ui && ui->GetFocus() && ui->GetFocus().get() != this;
        // In the panel form there is no second window that could hold the activation, so a lost
        // focus cancels at once.
        if (elsewhere || !popupWindow)
            CancelPopup();
        else if (!popupActive)
            CheckActivationSoon();
    }

    void ComboBox::CheckActivationSoon()
    {
        // One pending check is enough; further focus losses before the tick share it. If no timer
        // can be created, the check runs immediately, so the popup is not left open unchecked.
        if (!open || activationCheck)
            return;
        activationCheck = CreateTimer(ActivationSettleTime);
        if (!activationCheck)
        {
            CheckActivation();
            return;
        }
        ListenEvent(EVENT_TIMERTICK, activationCheck, &ComboBoxActivationListener::OnTick,
                    std::make_shared<ComboBoxActivationListener>(
                        std::static_pointer_cast<ComboBox>(SharedFromThis())));
    }

    void ComboBox::CheckActivation()
    {
        // The popup's own focus message may still be queued behind the timer tick: the window system's current
        // answer counts as well.
        if (open && !popupActive && !(popupWindow && popupWindow->HasKeyboardFocus()))
            CancelPopup();
    }

    void ComboBox::GainFocus()
    {
        Redraw();
    }

    bool ComboBox::InItemRange(int index) const
    {
        // Two negative values mean no restriction. Otherwise x is the first index and y the count:
        // (2, 3) accepts 2, 3 and 4.
        if (itemrange.x < 0 && itemrange.y < 0)
            return true;
        return index >= itemrange.x && index < itemrange.x + itemrange.y;
    }

    void ComboBox::StepTo(int index)
    {
        if (index < 0 || index >= CountItems() || !InItemRange(index))
            return;
        SelectItem(index);
        EmitWidgetEvent(EVENT_WIDGETSELECT, index);
    }

    bool ComboBox::KeyDown(int key)
    {
        const int sel = GetSelectedItem();
        switch (key)
        {
        case KEY_RIGHT:
        case KEY_DOWN:
        case KEY_LEFT:
        case KEY_UP:
            // While open, the arrows move only the list's selection; the field keeps its own until
            // Enter. While closed, they step the field directly, and StepTo ignores a step past
            // either end.
            if (open && list)
                list->KeyDown(key);
            else if (!open)
                StepTo(key == KEY_RIGHT || key == KEY_DOWN ? sel + 1 : sel - 1);
            return true;
        case KEY_ESCAPE:
            CancelPopup();
            return true;
        case KEY_ENTER:
            if (!open)
                return true;
            if (list)
            {
                // Enter takes over the list's row and reports EVENT_WIDGETSELECT only if it
                // differs from the field's selection. The EVENT_WIDGETCLOSE from CancelPopup
                // follows in both cases.
                const int chosen = list->GetSelectedItem();
                if (chosen != sel)
                {
                    SelectItem(chosen);
                    EmitWidgetEvent(EVENT_WIDGETSELECT, chosen);
                }
            }
            CancelPopup();
            return true;
        default:
            return Widget::KeyDown(key);
        }
    }

    void ComboBox::MouseWheel(int delta, int, int)
    {
        const int n = CountItems();
        if (open || n <= 1)
            return;
        const int sel = GetSelectedItem();
        // The target stops at the ends: with five items, item 3 selected and a delta of 4, it is
        // 4. At an end already, the target equals the selection and no event is sent.
        const int target = std::clamp(sel + delta, 0, n - 1);
        if (target != sel)
            StepTo(target);
    }

    // --- Items: the popup list follows ---

    void ComboBox::SortItems()
    {
        Widget::SortItems();
        // The list shows rows by their index here, so it takes the new order too.
        if (list)
            list->CopyItems(items, filter);
    }

    void ComboBox::SetItemText(int index, const WString& itemtext)
    {
        Widget::SetItemText(index, itemtext);
        if (list)
            list->SetItemText(index, itemtext);
    }

    void ComboBox::SetItemIcon(int index, std::shared_ptr<Icon> itemicon, float scale)
    {
        // The base class gets its copy first, because the move below leaves itemicon empty.
        // SetItemPixmap depends on the same order.
        Widget::SetItemIcon(index, itemicon, scale);
        if (list)
            list->SetItemIcon(index, std::move(itemicon), scale);
    }

    void ComboBox::SetItemPixmap(int index, std::shared_ptr<Pixmap> itempixmap)
    {
        Widget::SetItemPixmap(index, itempixmap);
        if (list)
            list->SetItemPixmap(index, std::move(itempixmap));
    }

    void ComboBox::SetFilter(const WString& newfilter)
    {
        Widget::SetFilter(newfilter);
        if (list)
            list->SetFilter(newfilter);
    }

    void ComboBox::SetHidden(bool hide)
    {
        // Runs for showing as well as hiding; CancelPopup does nothing if the popup is closed.
        CancelPopup();
        Widget::SetHidden(hide);
    }

    void ComboBox::SetFontScale(float scale)
    {
        if (list)
            list->SetFontScale(scale);
        Widget::SetFontScale(scale);
    }

    int ComboBox::AddItem(const WString& itemtext, bool selected)
    {
        const int index = Widget::AddItem(itemtext, selected);
        if (list)
            list->AddItem(itemtext, selected);
        return index;
    }

    void ComboBox::ClearItems()
    {
        Widget::ClearItems();
        if (list)
            list->ClearItems();
    }

    void ComboBox::RemoveItem(int index)
    {
        if (list)
            list->RemoveItem(index);
        Widget::RemoveItem(index);
    }
}
