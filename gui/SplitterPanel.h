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
    enum SplitterStyle : int
    {
        SPLITTER_STACKED = 0,
        SPLITTER_SIDEBYSIDE = 1,
        // Each layout scales the divider position with the splitter's size.
        SPLITTER_PROPORTIONAL = 4,
    };

    // Two panes with a draggable divider between them, stacked (first pane on top) or side by side (first pane on
    // the left). A divider position is kept per orientation, as the distance from the far edge (the second pane
    // keeps its size when the splitter grows) or from the near edge; it stays between the minimum size and
    // maxRatio of the extent. Dragging announces itself with the window's move/resize ids: EVENT_NCMOUSEDOWN at
    // the first movement, EVENT_WINDOWSIZE at each, EVENT_EXITSIZEMOVE when the button comes up; the position
    // stands in x (side by side) or y (stacked).
    class SplitterPanel : public Widget
    {
    public:
        SplitterPanel();
        ~SplitterPanel() override;

        WidgetState GetState() const override;
        void SetShape(int x, int y, int width, int height) override;
        void UpdateLayout() override;

        virtual bool GetCollapsed() const;
        virtual void SetPositionFromStart(bool fromStart);
        virtual void SetStyle(int style);
        // Each at least the minimum size.
        virtual void SetDividerPositions(int sideBySide, int stacked);
        virtual void SetDividerPosition(int position);
        virtual int GetDividerPosition() const;
        // Unscaled width above which the splitter lies side by side, at or below which it is stacked; 0: never
        // switches.
        virtual void SetOrientationThreshold(int width);
        virtual void SetMinimumSize(int size);
        // Stored as given, without limits.
        virtual void SetDividerPositions(const iVec2& positions);
        virtual void SetDividerHidden(bool hidden);
        virtual bool GetDividerHidden() const;
        void Expand() override;
        void Collapse() override;

        // The divider's mouse events; false for those it used.
        bool ProcessEvent(const Event& event);

        // Publishes "SplitterPanelClass", "CreateSplitterPanel" and the SPLITTER_ styles.
        static void BindClass(sol::state* lua);

        bool collapsed = false;
        float maxRatio = 0.5f;
        bool moved = false;
        bool dividerHidden = false;
        bool dragging = false;
        // Side by side (x) and stacked (y); -1: not set yet.
        iVec2 positions = iVec2(-1, -1);
        iVec2 grab = iVec2(0, 0);
        std::shared_ptr<Panel> divider;
        int orientationThreshold = 0;
        bool positionFromStart = false;
        int minimumSize = 0;
        std::array<std::shared_ptr<Panel>, 2> panes;

        using Widget::SetShape;

    private:
        bool SideBySide() const { return (style & SPLITTER_SIDEBYSIDE) != 0; }
        int& CurrentPosition() { return SideBySide() ? positions.x : positions.y; }
        int CurrentExtent() const { return SideBySide() ? size.x : size.y; }
        float Scale() const;
        int ScaledMinimum() const;
        // Lays the panes out; `previous` is the size the proportional style scales from.
        void Arrange(const iVec2& previous);
        void SwitchOrientation();
        void PlacePanes();
        void AnnounceDrag(EventId id, int data);
    };

    std::shared_ptr<SplitterPanel> CreateSplitterPanel(int x, int y, int width, int height,
                                                       std::shared_ptr<Widget> parent, int style = SPLITTER_STACKED);
}
