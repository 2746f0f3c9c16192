#pragma once

#include "gui/Widget.h"

namespace Vornek
{
    enum SliderStyle : int
    {
        SLIDER_TRACKBAR = 0,
        SLIDER_HORIZONTAL = 0,
        SLIDER_DEFAULT = 0,
        SLIDER_SCROLLBAR = 1,
        SLIDER_STEPPER = 2,
        SLIDER_VERTICAL = 4,
    };

    // A number chosen by dragging or clicking, in one of three looks: a trackbar (track and knob, value from the
    // range's minimum to its maximum), a scroll bar (arrows and a knob as long as the visible share; the range is
    // (visible, total) and the value the first visible unit) or a stepper (two arrow halves). Containers use the
    // scroll-bar look and listen for its EVENT_WIDGETACTION.
    class Slider : public Widget
    {
    public:
        Slider();
        ~Slider() override;

        void UpdateScale() override;
        void Draw(int x, int y, int width, int height) override;
        void MouseMove(int x, int y) override;
        void MouseLeave(int x, int y) override;
        void MouseDown(int button, int x, int y) override;
        void MouseUp(int button, int x, int y) override;
        void LoseFocus() override;
        bool KeyDown(int key) override;
        void MouseWheel(int delta, int x, int y) override;
        void SetValue(double value) override;

        // One step of a held arrow, called by the repeat timer.
        virtual void RepeatStep(int button, int x, int y);
        // The trackbar value under a coordinate along the axis.
        virtual int GetValueAtPosition(int coordinate);

        // The part under the pointer: 0 none, -1 first arrow or decreasing half, 1 second arrow or increasing half,
        // 2 the knob.
        int hoverPart = 0;
        bool dragging = false;
        int dragStartCoordinate = 0;
        int dragStartValue = 0;
        std::shared_ptr<Timer> repeatTimer;

        // Knob position and length along the axis.
        iVec2 GetKnobRect() const;

    private:
        friend class SliderRepeatListener;

        bool Vertical() const { return (style & SLIDER_VERTICAL) != 0; }
        bool IsScrollBar() const { return (style & SLIDER_SCROLLBAR) != 0; }
        bool IsStepper() const { return !IsScrollBar() && (style & SLIDER_STEPPER) != 0; }
        bool IsTrackBar() const { return (style & (SLIDER_SCROLLBAR | SLIDER_STEPPER)) == 0; }
        int Along(int x, int y) const { return Vertical() ? y : x; }
        int Across(int x, int y) const { return Vertical() ? x : y; }
        int Length() const { return Along(size.x, size.y); }
        int Thickness() const { return Across(size.x, size.y); }
        iVec2 Oriented(int along, int across) const { return Vertical() ? iVec2(across, along) : iVec2(along, across); }
        // Pixels per unit of value while dragging the scroll-bar knob; 0 when nothing can scroll.
        float ScrollPixelsPerUnit() const;
        void TrackHover(int x, int y);
        void ClickTrack(int along, int across);
        void StartRepeat();
        void ListenRepeat();
        void EmitActionIfChanged(double before);
        void DrawTrackBar();
        void DrawScrollBar();
        void DrawStepper();
    };

    std::shared_ptr<Slider> CreateSlider(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                         int style = SLIDER_DEFAULT);
}
