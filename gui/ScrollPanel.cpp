/*
 * Scrolls a content panel inside a fixed frame by giving it a negative y position. SetContentSize
 * decides whether the bar is shown and gives it its range; after that the bar's value leads. Wheel
 * input goes to the bar, the bar answers with EVENT_WIDGETACTION, and ProcessEvent turns that
 * value into the content's position. EnsureVisible works the other way round: it moves the content
 * first and then writes the bar's value.
 */
#include "gui/ScrollPanel.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/Slider.h"
#include "gui/WeakEventListener.h"
#include "math/ScalarMath.h"

#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr int ScrollBarWidth = 16;
        constexpr float WheelStep = 32.0f;

        bool ForwardToPanel(Object& panel, const Event& event)
        {
            return static_cast<ScrollPanel&>(panel).ProcessEvent(event);
        }
    }

    ScrollPanel::ScrollPanel() = default;

    ScrollPanel::~ScrollPanel() = default;

    std::shared_ptr<ScrollPanel> CreateScrollPanel(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                                   int style)
    {
        // The children and listeners need a shared pointer to the panel, so they are made here and
        // not in the constructor.
        auto panel = std::make_shared<ScrollPanel>();
        panel->Initialize(WString(), x, y, width, height, std::move(parent), style);
        panel->SetPadding(1, 1, 1, 1);
        const iVec2 client = panel->ClientSize();
        panel->content = CreatePanel(0, 0, client.x, client.y, panel, PANEL_DEFAULT);
        panel->content->SetLayout(1, 1, 1, 1);
        panel->UpdateLayout();

        auto bar = CreateSlider(width - ScrollBarWidth, 0, ScrollBarWidth, height, panel,
                                SLIDER_SCROLLBAR | SLIDER_VERTICAL);
        bar->SetHidden(true);
        bar->SetLayout(0, 1, 1, 1);
        panel->scrollbars[1] = bar;

        WeakEventListener::Listen(EVENT_WIDGETACTION, bar, panel, &ForwardToPanel);
        WeakEventListener::Listen(EVENT_MOUSEWHEEL, panel->content, panel, &ForwardToPanel);
        return panel;
    }

    void ScrollPanel::SetContentSize(int width, int height)
    {
        if (content->size == iVec2(width, height))
            return;
        const auto& bar = scrollbars[1];
        const iVec2 client = ClientSize();
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        // Compared with the client height, not the full height: content between the two would be clipped by the
        // padding with no scroll bar to reach it.
        if (height > client.y)
        {
            const int barwidth = bar->size.x;
            // The bar's left edge is also the content's width: with a client width of 198 and a
            // bar of 16, both are 183, so the two meet without a gap.
            bar->SetShape(client.x - barwidth + 1, -1, barwidth, size.y);
            bar->SetHidden(false);
            // The step is cut to whole pixels: a scale of 1.3 gives 41.6, so 41.
            bar->SetRange(client.y, height, std::trunc(WheelStep * s));
            content->SetShape(0, -int(Round(bar->GetValue())), client.x - barwidth + 1, height);
        }
        else
        {
            bar->SetHidden(true);
            // Setting the value raises no event, so the content is put back to the top by hand.
            bar->SetValue(0);
            content->SetShape(0, 0, client.x, client.y);
        }
    }

    void ScrollPanel::EnsureVisible(int top, int height)
    {
        const int cy = content->position.y;
        const iVec2 client = ClientSize();
        int newy = cy;
        // Rows -cy to client.y - cy - 1 are in view. With cy -50 and a client height of 100 these
        // are 50 to 149; a block at 140 of height 20 ends past them, so newy becomes -60 and its
        // last row lands on the bottom edge.
        if (top < -cy)
            newy = -top;
        else if (top + height > client.y - cy)
            newy = client.y - height - top;
        else
            return;
        content->SetShape(content->position.x, newy, content->size.x, content->size.y);
        if (!scrollbars[1]->GetHidden())
            scrollbars[1]->SetValue(-newy);
    }

    bool ScrollPanel::ProcessEvent(const Event& event)
    {
        const auto& bar = scrollbars[1];
        if (event.id == EVENT_MOUSEWHEEL && event.source == content)
        {
            // The content is not moved here: the bar's own action event comes back to the branch
            // below.
            if (!bar->GetHidden())
                bar->MouseWheel(event.data, event.position.x, event.position.y);
        }
        else if (event.id == EVENT_WIDGETACTION && event.source == bar)
        {
            content->SetShape(0, -event.data, content->size.x, content->size.y);
            EmitEvent(EVENT_WIDGETACTION, SharedFromThis(), 0, content->position.x, content->position.y,
                      content->size.x, content->size.y);
        }
        return true;
    }

    void ScrollPanel::MouseWheel(int delta, int x, int y)
    {
        if (!scrollbars[1]->GetHidden())
            scrollbars[1]->MouseWheel(delta, x, y);
    }
}
