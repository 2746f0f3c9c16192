/*
 * Divides a widget's area between two panes and a divider bar that the user drags. Resizing,
 * dragging, collapsing and moving the divider from code all end in Arrange, which scales and
 * limits the stored position, may switch the orientation and then turns the position into three
 * rectangles. The divider's mouse events reach ProcessEvent through a listener; it changes the
 * position and lays out before it announces anything. Arrange uses both panes and the divider
 * without a check, so they have to exist before the first layout.
 */
#include "gui/SplitterPanel.h"

#include "core/Events.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "gui/WeakEventListener.h"
#include "gui/WithoutChildren.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <utility>

namespace Vornek
{
    namespace
    {
        bool ForwardToSplitter(Object& splitter, const Event& event)
        {
            return static_cast<SplitterPanel&>(splitter).ProcessEvent(event);
        }
    }

    SplitterPanel::SplitterPanel() = default;

    SplitterPanel::~SplitterPanel() = default;

    std::shared_ptr<SplitterPanel> CreateSplitterPanel(int x, int y, int width, int height,
                                                       std::shared_ptr<Widget> parent, int style)
    {
        auto splitter = std::make_shared<SplitterPanel>();
        splitter->Initialize(WString(), x, y, width, height, std::move(parent), style);
        splitter->SetColor(0.0f, 0.0f, 0.0f, 0.0f, WIDGETCOLOR_BACKGROUND);
        // All three children start at full size; the UpdateLayout at the end gives them their real
        // places.
        splitter->panes[0] = CreatePanel(0, 0, width, height, splitter);
        splitter->panes[1] = CreatePanel(0, 0, width, height, splitter);
        splitter->divider = CreatePanel(0, 0, width, height, splitter);
        splitter->divider->SetCursor((style & SPLITTER_SIDEBYSIDE) ? CURSOR_SIZEWE : CURSOR_SIZENS);
        // One registration under EVENT_NONE covers the three mouse events that ProcessEvent tells
        // apart.
        WeakEventListener::Listen(EVENT_NONE, splitter->divider, splitter, &ForwardToSplitter);
        splitter->UpdateLayout();
        return splitter;
    }

    WidgetState SplitterPanel::GetState() const
    {
        return dragging ? WIDGETSTATE_SELECTED : WIDGETSTATE_UNSELECTED;
    }

    void SplitterPanel::SetShape(int x, int y, int width, int height)
    {
        // The old size has to be read before the base class replaces it, as the proportional style
        // scales from it. The children are kept out of the base class's resize because Arrange
        // places them itself.
        const iVec2 previous = size;
        WithoutChildren(*this, [&] { Widget::SetShape(x, y, width, height); });
        for (const auto& kid : kids)
            kid->UpdateClipRegion();
        Arrange(previous);
    }

    void SplitterPanel::UpdateLayout()
    {
        const iVec2 previous = size;
        WithoutChildren(*this, [&] { Widget::UpdateLayout(); });
        Arrange(previous);
    }

    float SplitterPanel::Scale() const
    {
        const auto ui = GetInterface();
        return ui ? ui->GetScale() : 1.0f;
    }

    int SplitterPanel::ScaledMinimum() const
    {
        return Round(float(minimumSize) * Scale());
    }

    void SplitterPanel::Arrange(const iVec2& previous)
    {
        if (collapsed)
        {
            // A collapsed splitter shows its first pane over the client area, padding or not.
            const iVec2 client = ClientSize();
            panes[0]->SetShape(0, 0, client.x, client.y);
            panes[0]->SetHidden(false);
            panes[1]->SetHidden(true);
            divider->SetHidden(true);
            // Leaves before the position is touched, so Expand finds the one that was in force.
            return;
        }
        int& position = CurrentPosition();
        const int extent = CurrentExtent();
        // Measured along the orientation in force now. A position of 100 in a width of 400 becomes
        // 150 when the width grows to 600; an old extent of 0 skips the scaling, which would
        // divide by it.
        const int before = SideBySide() ? previous.x : previous.y;
        // Proportions come from the size before this layout, so growing the splitter scales the position.
        if ((style & SPLITTER_PROPORTIONAL) && position != -1 && before > 0)
            position = Round(float(extent) * (float(position) / float(before)));
        if (position != -1)
        {
            // The minimum is applied second and so wins a conflict: with an extent of 100, a
            // maxRatio of 0.5 and a minimum of 80, the position ends at 80.
            position = std::min(position, Round(float(extent) * maxRatio));
            position = std::max(position, ScaledMinimum());
        }
        if (orientationThreshold != 0)
            SwitchOrientation();
        // Fetched anew because SwitchOrientation may have changed the style, and the reference
        // above would then still name the other orientation's position.
        int& current = CurrentPosition();
        if (current == -1)
            current = CurrentExtent() / 2;
        PlacePanes();
    }

    void SplitterPanel::SwitchOrientation()
    {
        // The threshold is unscaled: 500 at a scale of 2 switches above 1000 pixels. Exactly 1000
        // counts as stacked.
        const bool wide = float(size.x) > float(orientationThreshold) * Scale();
        if (wide == SideBySide())
            return;
        style = wide ? (style | SPLITTER_SIDEBYSIDE) : (style & ~SPLITTER_SIDEBYSIDE);
        int& position = CurrentPosition();
        const int half = CurrentExtent() / 2;
        if (wide && position == 0)
            position = half;
        // The other orientation's position may date from a different size, so it is held to half
        // the new extent. An unset one stays -1 and is centred by Arrange.
        if (position != -1)
            position = std::max(std::min(position, half), ScaledMinimum());
        divider->SetCursor(wide ? CURSOR_SIZEWE : CURSOR_SIZENS);
    }

    void SplitterPanel::PlacePanes()
    {
        const float s = Scale();
        const int extent = CurrentExtent();
        // From here on p is the distance from the far edge, whichever edge the stored position
        // counts from.
        const int p = positionFromStart ? extent - CurrentPosition() : CurrentPosition();
        const int b = Round(2.0f * s);
        const int c = Round(4.0f * s);
        // The divider is centred on the position. With an extent of 400, p = 100 and a scale of 1,
        // the first pane gets 298 pixels, the divider the next 4 and the second pane the last 98.
        const int at = extent - p - b;
        if (SideBySide())
        {
            panes[0]->SetShape(0, 0, at, size.y);
            divider->SetShape(at, 0, c, size.y);
            panes[1]->SetShape(at + c, 0, size.x - (at + c), size.y);
        }
        else
        {
            panes[0]->SetShape(0, 0, size.x, at);
            divider->SetShape(0, at, size.x, c);
            panes[1]->SetShape(0, at + c, size.x, size.y - (at + c));
        }
        panes[0]->SetHidden(false);
        panes[1]->SetHidden(false);
        divider->SetHidden(false);
    }

    bool SplitterPanel::ProcessEvent(const Event& event)
    {
        if (event.source != divider)
            return true;
        switch (event.id)
        {
        case EVENT_MOUSEDOWN:
            if (event.data == MOUSE_LEFT)
            {
                dragging = true;
                // Where inside the divider the press landed; it stays fixed for the whole drag.
                grab = event.position;
            }
            return false;
        case EVENT_MOUSEMOVE:
            if (dragging)
            {
                // Event coordinates are relative to the divider, which moves during the drag, so
                // its own position is added to get splitter coordinates.
                const iVec2 q = event.position + divider->position;
                const int extent = CurrentExtent();
                const int along = SideBySide() ? q.x : q.y;
                const int held = SideBySide() ? grab.x : grab.y;
                // With an extent of 400, the pointer at 250 and a grab offset of 1, this gives 249
                // from the near edge or 151 from the far one.
                int position = positionFromStart ? along - held : held + extent - along;
                position = std::max(position, ScaledMinimum());
                position = std::min(position, Round(float(extent) * maxRatio));
                CurrentPosition() = position;
                UpdateLayout();
                // Announced only after the layout, so listeners find the panes already in place. A
                // press and release without movement announces nothing.
                if (!moved)
                    AnnounceDrag(EVENT_NCMOUSEDOWN, 1);
                AnnounceDrag(EVENT_WINDOWSIZE, 1);
                moved = true;
            }
            return false;
        case EVENT_MOUSEUP:
            if (event.data == MOUSE_LEFT)
            {
                dragging = false;
                if (moved)
                    AnnounceDrag(EVENT_EXITSIZEMOVE, 0);
                moved = false;
            }
            return false;
        default:
            return true;
        }
    }

    void SplitterPanel::AnnounceDrag(EventId id, int data)
    {
        // Read back from the stored value, so listeners get the limited position, not the raw
        // pointer position.
        const int position = CurrentPosition();
        EmitEvent(id, SharedFromThis(), data, SideBySide() ? position : 0, SideBySide() ? 0 : position);
    }

    bool SplitterPanel::GetCollapsed() const
    {
        return collapsed;
    }

    void SplitterPanel::SetPositionFromStart(bool fromStart)
    {
        if (positionFromStart == fromStart)
            return;
        positionFromStart = fromStart;
        UpdateLayout();
    }

    void SplitterPanel::SetStyle(int newstyle)
    {
        if (style == newstyle)
            return;
        style = newstyle;
        UpdateLayout();
    }

    void SplitterPanel::SetDividerPositions(int sideBySide, int stacked)
    {
        const int least = ScaledMinimum();
        positions = iVec2(std::max(sideBySide, least), std::max(stacked, least));
        UpdateLayout();
    }

    void SplitterPanel::SetDividerPosition(int position)
    {
        // A -1 passed here is raised to the minimum, so this cannot return the position to unset.
        CurrentPosition() = std::max(position, ScaledMinimum());
        UpdateLayout();
    }

    int SplitterPanel::GetDividerPosition() const
    {
        return SideBySide() ? positions.x : positions.y;
    }

    void SplitterPanel::SetOrientationThreshold(int width)
    {
        // Only stored; the orientation is compared with it at the next layout.
        orientationThreshold = width;
    }

    void SplitterPanel::SetMinimumSize(int newsize)
    {
        minimumSize = newsize;
        const int least = ScaledMinimum();
        // Skips -1, since raising that marker to the minimum would turn an unset position into a
        // real one and lose the centring.
        for (int* position : {&positions.x, &positions.y})
            if (*position != -1)
                *position = std::max(*position, least);
        UpdateLayout();
    }

    void SplitterPanel::SetDividerPositions(const iVec2& newpositions)
    {
        // The layout that follows still limits the position of the current orientation, and
        // centres it if it is -1.
        positions = newpositions;
        UpdateLayout();
    }

    void SplitterPanel::SetDividerHidden(bool hidden)
    {
        if (dividerHidden == hidden)
            return;
        dividerHidden = hidden;
        divider->SetHidden(hidden);
    }

    bool SplitterPanel::GetDividerHidden() const
    {
        return dividerHidden;
    }

    void SplitterPanel::Expand()
    {
        collapsed = false;
        UpdateLayout();
    }

    void SplitterPanel::Collapse()
    {
        collapsed = true;
        UpdateLayout();
    }
}
