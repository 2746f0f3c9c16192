#pragma once

#include "gui/Widget.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class ListBox;
    class Panel;
    class Window;

    // A drop-down selector: a closed field showing the selected item's text with an arrow, and a popup list of all
    // items below it (above it when the screen has no room). On a window the popup is an owned popup window with its
    // own interface; on an interface drawn in a world it is a hidden panel under the root, moved into place. The
    // combo box keeps the items, the selection and the events; the popup list mirrors the items.
    class ComboBox : public Widget
    {
    public:
        ComboBox();
        ~ComboBox() override;

        void UpdateScale() override;
        void ResetColor(int index = -1) override;
        void Draw(int x, int y, int width, int height) override;
        void NonClientClick() override;
        void MouseEnter(int x, int y) override;
        void MouseLeave(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;
        void LoseFocus() override;
        void GainFocus() override;
        bool KeyDown(int key) override;
        void MouseWheel(int delta, int x, int y) override;
        void SortItems() override;
        void SetItemText(int index, const WString& text) override;
        void SetItemIcon(int index, std::shared_ptr<Icon> icon, float scale = 1.0f) override;
        void SetItemPixmap(int index, std::shared_ptr<Pixmap> pixmap) override;
        void SetFilter(const WString& filter) override;
        void SetHidden(bool hide) override;
        void SetFontScale(float scale) override;
        int AddItem(const WString& text, bool selected = false) override;
        void ClearItems() override;
        void RemoveItem(int index) override;

        virtual void OpenPopup();
        virtual void ClosePopup();
        // The list takes the list interface's scheme (its sunken colour from the popup colour), its scroll bar the
        // scheme unchanged; then the combo box's own colours are reset.
        virtual void UpdatePopupColors();
        // One colour of the list and of the combo box, without a transition.
        virtual void SetPopupColor(float r, float g, float b, float a, int index);

        // Reports EVENT_WIDGETCLOSE and closes the popup; nothing when it is closed.
        void CancelPopup();
        // After the form or the popup lost the activation: closes the popup unless the popup window has it. Checked
        // a moment later, once the window system has told both windows.
        void CheckActivationSoon();

        // Publishes "ComboBoxClass" and "CreateComboBox".
        static void BindClass(sol::state* lua);

        bool open = false;
        // A popup shortened to fit the screen is cut to a multiple of this many pixels.
        int popupHeightStep = 22;
        // x of the selected item's text inside the closed field, unscaled.
        int textInset = 4;
        std::shared_ptr<Window> popupWindow;
        std::shared_ptr<Interface> popupInterface;
        std::shared_ptr<ListBox> list;
        std::shared_ptr<Panel> popupPanel;
        std::shared_ptr<Timer> activationCheck;
        // Whether the popup window has the activation, as its window's activation events tell.
        bool popupActive = false;

    private:
        friend class ComboBoxActivationListener;

        // Drops the popup (window, interface, list and panel) so that UpdateScale can build a new one.
        void ReleasePopup();
        void BuildPopup();
        // Moves the selection of the closed field to an item, reporting it; nothing outside the items or the
        // item range.
        void StepTo(int index);
        bool InItemRange(int index) const;
        // The popup's height and whether it opens upward, from the work area of the display under the field.
        int FitPopup(int height, bool& upward);
        int PopupWidth();
        void CheckActivation();
    };

    std::shared_ptr<ComboBox> CreateComboBox(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                             int style = 0);
}
