#pragma once

#include "gui/Widget.h"

namespace Vornek
{
    enum ButtonStyle : int
    {
        BUTTON_DEFAULT = 0,
        BUTTON_TOGGLE = 1,
        BUTTON_RADIO = 2,
        BUTTON_CHECKBOX = 4,
        BUTTON_OK = 8,
        BUTTON_CANCEL = 16,
        BUTTON_TOOLBAR = 32,
    };

    // The clickable widget: push, toggle, check box, radio button (grouped with its radio siblings) or flat toolbar
    // button, optionally the form's default (Enter) or cancel (Escape) button. Blocks: 0 face or box, 1 caption,
    // 2 image, 3 border or box outline, 4 check mark, 5 radio dot.
    class Button : public Widget
    {
    public:
        Button();
        ~Button() override;

        void UpdateScale() override;
        void Draw(int x, int y, int width, int height) override;
        void MouseMove(int x, int y) override;
        void MouseEnter(int x, int y) override;
        void MouseLeave(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;
        void LoseFocus() override;
        bool ActivateOkButton() override;
        bool ActivateCancelButton() override;
        bool HandleEnter() override;
        bool KeyDown(int key) override;
        using Widget::SetState;
        void SetState(WidgetState state) override;

        bool IsHovered() const { return hovered; }
        bool IsPressed() const { return pressed; }

        // Edge of the check box before scaling.
        static constexpr int BoxSize = 12;

    private:
        bool HasCheckLook() const { return (style & (BUTTON_RADIO | BUTTON_CHECKBOX)) != 0; }
        bool HoverShows() const { return hovered && !disabled; }
        void DrawPushLook();
        void DrawCheckLook();
        // The radio-style buttons among this button's siblings.
        std::vector<std::shared_ptr<Button>> RadioSiblings() const;
        void ClickRadio();
        // What a click does once the button is let go: radio and toggle states change; a push button inside its
        // rectangle acts.
        void Act(bool inside);
        // Space, or Enter while the button has the focus: a click; false while disabled.
        bool ClickByKey();

        bool hovered = false;
        bool pressed = false;
    };

    std::shared_ptr<Button> CreateButton(const WString& text, int x, int y, int width, int height,
                                         std::shared_ptr<Widget> parent, int style = BUTTON_DEFAULT);
}
