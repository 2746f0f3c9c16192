#pragma once

#include "core/Event.h"
#include "gui/Panel.h"

#include <array>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Slider;

    // A panel whose content panel (its first child) scrolls vertically. The owner fills the content panel and tells
    // the scroll panel the content's size; a scroll bar on the right edge appears while the content is taller than
    // the client area. Each move of the scroll bar is announced with EVENT_WIDGETACTION (data 0, the content
    // panel's new position and size).
    class ScrollPanel : public Panel
    {
    public:
        ScrollPanel();
        ~ScrollPanel() override;

        void MouseWheel(int delta, int x, int y) override;

        // Handles the scroll bar's actions and the content panel's wheel; always lets the event go on.
        virtual bool ProcessEvent(const Event& event);
        // The width only serves to notice a change; the panel decides the content panel's width.
        virtual void SetContentSize(int width, int height);
        // Scrolls so that the content rows y ... y + height - 1 are in view.
        virtual void EnsureVisible(int y, int height);

        // Publishes "ScrollPanelClass" and "CreateScrollPanel".
        static void BindClass(sol::state* lua);

        // Horizontal then vertical; only the vertical one is ever made.
        std::array<std::shared_ptr<Slider>, 2> scrollbars;
        std::shared_ptr<Panel> content;

        using Widget::EnsureVisible;
    };

    std::shared_ptr<ScrollPanel> CreateScrollPanel(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                                   int style = PANEL_DEFAULT);
}
