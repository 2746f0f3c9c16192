/*
 * Draws and drives three kinds of value control from one set of input handlers, chosen by style
 * bits. Pointer moves set hoverPart, and MouseDown acts on that part rather than on the
 * coordinates, so hover must be current before a press. Handlers keep the old value, call SetValue
 * and then EmitActionIfChanged; for a scroll bar SetValue alone sends no event, so owners can set
 * it without hearing back. UpdateScale fills the blocks at fixed indices that the Draw methods and
 * hit tests rely on. A held arrow is repeated by a timer whose ticks end in RepeatStep.
 */
#include "gui/Slider.h"

#include "core/Events.h"
#include "core/Timer.h"
#include "gui/Interface.h"
#include "gui/KeyCode.h"
#include "image/Icon.h"
#include "image/Pixmap.h"
#include "math/ScalarMath.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // Also marks the first timer of a press: OnTick compares the interval with it, so it must
        // differ from RepeatPeriod, or each tick would make a new timer.
        constexpr int RepeatDelay = 500;
        constexpr int RepeatPeriod = 100;
        constexpr int WheelStepsOfScrollBar = 3;
        constexpr int PageSteps = 3;
    }

    // Holds the slider weakly, so a running repeat never keeps a slider alive.
    class SliderRepeatListener : public Object
    {
    public:
        explicit SliderRepeatListener(std::weak_ptr<Slider> slider) : slider(std::move(slider)) {}

        static bool OnTick(const Event& event, std::shared_ptr<Object> extra)
        {
            const auto self = static_cast<SliderRepeatListener*>(extra.get());
            const auto target = self->slider.lock();
            // Ticks are accepted only from the timer the slider holds now, so a replaced or
            // dropped timer has no effect.
            if (!target || !target->repeatTimer || event.source != target->repeatTimer)
                return true;
            if (target->repeatTimer->GetInterval() == RepeatDelay)
            {
                // The first tick comes after 500; from then on a timer of 100 takes over.
                // Listening is tied to one timer, so the new one needs its own listener.
                target->repeatTimer = CreateTimer(RepeatPeriod);
                target->ListenRepeat();
            }
            target->RepeatStep(0, 0, 0);
            return false;
        }

    private:
        std::weak_ptr<Slider> slider;
    };

    Slider::Slider() = default;

    Slider::~Slider()
    {
        repeatTimer.reset();
    }

    std::shared_ptr<Slider> CreateSlider(int x, int y, int width, int height, std::shared_ptr<Widget> parent, int style)
    {
        if (!parent)
            return nullptr;
        auto slider = std::make_shared<Slider>();
        if (!slider->Initialize(WString(), x, y, width, height, parent, style))
            return nullptr;
        // Starts as 1 visible of 10, which gives a usable knob until the owner sets the real
        // range.
        if (style & SLIDER_SCROLLBAR)
            slider->SetRange(1, 10, 1);
        if (const auto ui = slider->GetInterface())
        {
            const iVec2 at = slider->GetPosition(true);
            ui->Redraw(at.x, at.y, width, height);
        }
        return slider;
    }

    // --- Geometry ---

    iVec2 Slider::GetKnobRect() const
    {
        const int L = Length();
        if (IsScrollBar())
        {
            const int C = Thickness();
            const float visible = float(range.x);
            const float total = float(range.y);
            const float track = float(L - 2 * C);
            // Everything visible (or an empty range): the knob fills the track and cannot move.
            if (!(total > visible) || !(total > 0.0f))
                return iVec2(C, std::max(int(track), 0));
            // With length 200, thickness 16 and range (100, 400) the track is 168 and the knob 168
            // * 100 / 400 = 42. A value of 150 is half of the 300 that can scroll, so the knob
            // starts at 0.5 * (168 - 42) + 16 = 79.
            const int length = Round(track * visible / total);
            const int at = int(float(value) / (total - visible) * (track - float(length)) + float(C));
            return iVec2(at, length);
        }
        // The knob's size comes from its block, so it is 0 until UpdateScale has run.
        const int length = blocks.size() > 2 ? Along(blocks[2].size.x, blocks[2].size.y) : 0;
        const double span = range.y - range.x;
        if (!(span != 0.0) || std::isnan(span))
            return iVec2(0, length);
        // The knob's travel is the length less the knob: length 200, knob 20, range 0 to 100 and
        // value 25 give 45.
        return iVec2(int(Round((value - range.x) / span * (L - length))), length);
    }

    int Slider::GetValueAtPosition(int coordinate)
    {
        const int L = Length();
        if (L <= 0)
            return int(range.x);
        // Length 200, range 10 to 50 and coordinate 55 give 10 + Round(11) = 21. Nothing is
        // clamped here: a coordinate outside the slider gives a value outside the range.
        return int(range.x + double(Round(double(coordinate) / L * (range.y - range.x))));
    }

    float Slider::ScrollPixelsPerUnit() const
    {
        const float scrollable = float(range.y - range.x);
        if (!(scrollable > 0.0f))
            return 0.0f;
        // The counterpart of the knob placement in GetKnobRect: a track of 168, a knob of 42 and
        // 300 scrollable units give 0.42 pixels per unit.
        return float(Length() - 2 * Thickness() - GetKnobRect().y) / scrollable;
    }

    // --- Blocks ---

    void Slider::UpdateScale()
    {
        // Trackbar indices: 0 groove fill, 1 groove outline, 2 knob. Other looks: 0 background, 1
        // and 2 arrows, 3 scroll-bar knob, 4 border. The resize calls keep these indices right
        // when there is no interface to supply icons.
        blocks.clear();
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        if (IsTrackBar())
        {
            AddBlock(iVec2(0, 0), iVec2(0, 0), color[WIDGETCOLOR_SUNKEN], false, float(int(2 * s)));
            AddBlock(iVec2(0, 0), iVec2(0, 0), color[WIDGETCOLOR_BORDER], true, float(int(2 * s)));
            if (ui)
                AddBlock(Vertical() ? ui->knobright : ui->knobdown, iVec2(0, 0), fontscale, color[WIDGETCOLOR_SELECTION]);
            blocks.resize(3);
        }
        else
        {
            AddBlock(iVec2(0, 0), size, color[WIDGETCOLOR_RAISED]);
            if (ui)
            {
                AddBlock(Vertical() ? ui->arrowup : ui->arrowleft, iVec2(0, 0), 1.0f, color[WIDGETCOLOR_SLIDERARROW]);
                AddBlock(Vertical() ? ui->arrowdown : ui->arrowright, iVec2(0, 0), 1.0f, color[WIDGETCOLOR_SLIDERARROW]);
            }
            blocks.resize(3);
            AddBlock(iVec2(0, 0), iVec2(0, 0), color[WIDGETCOLOR_SLIDERTRACK]);
            blocks.resize(5);
        }
        Widget::UpdateScale();
    }

    void Slider::Draw(int, int, int, int)
    {
        // The drawing methods below index the blocks without checks, so a slider not yet scaled
        // gets its blocks here.
        if (blocks.size() < (IsTrackBar() ? 3u : 5u))
            UpdateScale();
        if (IsTrackBar())
            DrawTrackBar();
        else if (IsScrollBar())
            DrawScrollBar();
        else
            DrawStepper();
    }

    void Slider::DrawTrackBar()
    {
        const auto ui = GetInterface();
        const float s = ui ? ui->GetScale() : 1.0f;
        auto& knob = blocks[2];
        if (knob.icon && knob.rasterscale != fontscale * s)
            knob.SetIcon(ui, knob.icon, fontscale, knob.color);
        const int kl = Along(knob.size.x, knob.size.y);
        const int kc = Across(knob.size.x, knob.size.y);
        const int L = Length();
        const int C = Thickness();

        const int thick = Round(4.0f * s);
        for (int i = 0; i < 2; ++i)
        {
            auto& track = blocks[i];
            track.position = Oriented(0, (C - thick) / 2);
            track.size = Oriented(L, thick);
            track.wireframe = i == 1;
            track.color = color[i == 0 ? WIDGETCOLOR_SUNKEN : WIDGETCOLOR_BORDER];
            track.hidden = false;
        }
        const double span = range.y - range.x;
        // Same formula as in GetKnobRect, which the hit test uses; change both together.
        const int along = span != 0.0 && !std::isnan(span) ? int(Round((value - range.x) / span * (L - kl))) : 0;
        knob.position = Oriented(along, int(2 * fontscale * s + Round((C - kc) * 0.5f)));
        knob.color = color[WIDGETCOLOR_SELECTION];
        if (hoverPart == 2 || dragging)
            knob.color = knob.color * 1.1f;
        knob.hidden = !knob.pixmap;
    }

    void Slider::DrawScrollBar()
    {
        const int L = Length();
        const int C = Thickness();
        blocks[0].Cover(size, color[WIDGETCOLOR_RAISED], false);

        for (int i = 0; i < 2; ++i)
        {
            auto& arrow = blocks[1 + i];
            const int box = i == 0 ? 0 : L - C;
            const iVec2 boxat = Oriented(box, 0);
            arrow.position = boxat + (iVec2(C, C) - arrow.size) / 2;
            arrow.texturefilter = 0;
            const int lit = i == 0 ? -1 : 1;
            arrow.color = color[hoverPart == lit ? WIDGETCOLOR_SELECTION : WIDGETCOLOR_SLIDERARROW];
            arrow.hidden = !arrow.pixmap;
        }

        const iVec2 knobrect = GetKnobRect();
        auto& knob = blocks[3];
        knob.position = Oriented(knobrect.x, 0);
        // Very long content can shrink the knob to nothing, so at least 4 pixels are drawn.
        knob.size = Oriented(std::max(knobrect.y, 4), C);
        knob.color = color[(hoverPart == 2 || dragging) ? WIDGETCOLOR_SLIDERTRACKHOVERED : WIDGETCOLOR_SLIDERTRACK];
        knob.wireframe = false;
        knob.hidden = false;

        blocks[4].Cover(size, color[WIDGETCOLOR_BORDER], true);
    }

    void Slider::DrawStepper()
    {
        const auto ui = GetInterface();
        const int L = Length();
        const int C = Thickness();
        blocks[0].Cover(size, color[WIDGETCOLOR_RAISED], false);
        for (int i = 0; i < 2; ++i)
        {
            auto& arrow = blocks[1 + i];
            // UpdateScale makes the arrows at scale 1; the stepper shrinks them before their size
            // is used for centring.
            if (arrow.icon && arrow.iconscale != 0.75f)
                arrow.SetIcon(ui, arrow.icon, 0.75f, arrow.color);
            const int al = Along(arrow.size.x, arrow.size.y);
            const int ac = Across(arrow.size.x, arrow.size.y);
            const int centre = i == 0 ? L / 4 : 3 * L / 4;
            arrow.position = Oriented(centre - al / 2, Round((C - ac) * 0.5f));
            // The vertical stepper's upper half increases, so its first (up) arrow lights for the increasing part.
            const int lit = Vertical() ? (i == 0 ? 1 : -1) : (i == 0 ? -1 : 1);
            arrow.color = color[hoverPart == lit ? WIDGETCOLOR_SELECTION : WIDGETCOLOR_SLIDERARROW];
            arrow.hidden = !arrow.pixmap;
        }
        blocks[3].hidden = true;
        blocks[4].Cover(size, color[WIDGETCOLOR_BORDER], true);
    }

    // --- Input ---

    void Slider::TrackHover(int x, int y)
    {
        const int before = hoverPart;
        hoverPart = 0;
        if (x >= 0 && x < size.x && y >= 0 && y < size.y)
        {
            const int along = Along(x, y);
            const int L = Length();
            const int C = Thickness();
            if (IsStepper())
            {
                if (Vertical())
                    hoverPart = y > size.y / 2 ? -1 : 1;
                else
                    hoverPart = x <= size.x / 2 ? -1 : 1;
            }
            else if (IsScrollBar())
            {
                // The bare track matches no case and stays 0, which MouseDown treats as a page
                // click.
                const iVec2 knob = GetKnobRect();
                if (along < C)
                    hoverPart = -1;
                else if (along > L - C)
                    hoverPart = 1;
                else if (along >= knob.x && along < knob.x + knob.y)
                    hoverPart = 2;
            }
            else if (blocks.size() > 2)
            {
                const iVec2 knob = GetKnobRect();
                const auto& block = blocks[2];
                const int far = Across(block.position.x + block.size.x, block.position.y + block.size.y);
                if (along >= knob.x && along <= knob.x + knob.y && Across(x, y) < far)
                    hoverPart = 2;
            }
        }
        if (hoverPart != before)
            Redraw();
    }

    void Slider::MouseMove(int x, int y)
    {
        // During a drag hoverPart is left alone, so the knob keeps its highlight when the pointer
        // leaves it.
        if (!dragging)
        {
            TrackHover(x, y);
            return;
        }
        const double before = value;
        const int along = Along(x, y);
        if (IsScrollBar())
        {
            const float perunit = ScrollPixelsPerUnit();
            // Measured from the press, not from the last move, so rounding does not add up. At
            // 0.42 pixels per unit, 21 pixels of travel are 50 units.
            if (perunit > 0.0f)
                SetValue(dragStartValue + Round(float(along - dragStartCoordinate) / perunit));
        }
        else
            SetValue(GetValueAtPosition(along));
        EmitActionIfChanged(before);
    }

    void Slider::MouseLeave(int, int)
    {
        if (hoverPart == 0)
            return;
        hoverPart = 0;
        Redraw();
    }

    void Slider::MouseDown(int button, int x, int y)
    {
        const double before = value;
        if (button == MOUSE_LEFT)
        {
            switch (hoverPart)
            {
            case -1:
                SetValue(value - Round(step));
                StartRepeat();
                break;
            case 1:
                SetValue(value + Round(step));
                StartRepeat();
                break;
            case 2:
                if (!dragging)
                {
                    // The press only stores the anchor for MouseMove; the value stays as it is, so
                    // no event is sent.
                    dragging = true;
                    dragStartCoordinate = Along(x, y);
                    dragStartValue = int(value);
                }
                return;
            default:
                if (IsStepper())
                    return;
                dragStartCoordinate = 0;
                ClickTrack(Along(x, y), Across(x, y));
                break;
            }
        }
        // The knob may have moved under a pointer that stands still, so the hover part is worked
        // out again.
        MouseMove(x, y);
        EmitActionIfChanged(before);
    }

    void Slider::ClickTrack(int along, int across)
    {
        const iVec2 knob = GetKnobRect();
        if (IsScrollBar())
        {
            // Called for presses off the knob, so this only tells which side of it was hit. With
            // step 32 a click moves the value by 96.
            const bool before = along <= knob.x + knob.y;
            SetValue(int(value + (before ? -PageSteps : PageSteps) * step));
            return;
        }
        if (blocks.size() < 3)
            return;
        const auto& block = blocks[2];
        if (across >= Across(block.position.x + block.size.x, block.position.y + block.size.y))
            return;
        // Jumps a third of the range, at least 1, towards the click but not past it. In a range of
        // 0 to 100 at value 80, clicks at 10 give 47, 14 and then 10.
        const int jump = std::max(int(Round((range.y - range.x) * 0.333)), 1);
        const int clicked = GetValueAtPosition(along);
        if (along <= knob.x + knob.y / 2)
            SetValue(std::max(int(value - jump), clicked));
        else
            SetValue(std::min(int(value + jump), clicked));
    }

    void Slider::MouseUp(int button, int x, int y)
    {
        if (button == MOUSE_LEFT)
            repeatTimer.reset();
        if (dragging)
        {
            // Cleared before MouseMove, so that the call refreshes the hover part and no longer
            // changes the value.
            dragging = false;
            dragStartCoordinate = 0;
            MouseMove(x, y);
            Redraw();
            return;
        }
        MouseMove(x, y);
    }

    void Slider::LoseFocus()
    {
        // A held arrow must not go on stepping after focus has moved elsewhere.
        repeatTimer.reset();
    }

    bool Slider::KeyDown(int key)
    {
        if (IsScrollBar())
        {
            // Keys are meant for the container being scrolled, so the bar hands them up and
            // changes nothing itself.
            if (const auto owner = parent.lock())
                owner->KeyDown(key);
            return false;
        }
        const double before = value;
        if (key == KEY_LEFT || key == KEY_UP)
            SetValue(value - 1);
        else if (key == KEY_RIGHT || key == KEY_DOWN)
            SetValue(value + 1);
        if (const auto ui = GetInterface())
        {
            const iVec3 mouse = ui->GetMousePosition();
            const iVec2 at = GetPosition(true);
            TrackHover(mouse.x - at.x, mouse.y - at.y);
        }
        EmitActionIfChanged(before);
        return Widget::KeyDown(key);
    }

    void Slider::MouseWheel(int delta, int x, int y)
    {
        if (IsScrollBar() && !Vertical())
            return;
        const double before = value;
        // The sign is turned for a stepper, so a delta of -1 raises it; a scroll bar with step 32
        // moves by 96 for a delta of 1.
        const int factor = IsStepper() ? -1 : (IsScrollBar() ? WheelStepsOfScrollBar : 1);
        SetValue(value + delta * step * factor);
        MouseMove(x, y);
        EmitActionIfChanged(before);
    }

    void Slider::SetValue(double newvalue)
    {
        if (!IsScrollBar())
        {
            Widget::SetValue(newvalue);
            return;
        }
        if (std::isnan(newvalue))
            return;
        // The value is the first visible unit, so it ends at total less visible: 300 for (100,
        // 400). The lower bound of 0 keeps the clamp valid when everything fits.
        const double last = std::max(range.y - range.x, 0.0);
        newvalue = std::clamp(newvalue, 0.0, last);
        if (newvalue == value)
            return;
        value = newvalue;
        Redraw();
    }

    // --- Repeat ---

    void Slider::StartRepeat()
    {
        repeatTimer = CreateTimer(RepeatDelay);
        ListenRepeat();
    }

    void Slider::ListenRepeat()
    {
        ListenEvent(EVENT_TIMERTICK, repeatTimer, &SliderRepeatListener::OnTick,
                    std::make_shared<SliderRepeatListener>(std::static_pointer_cast<Slider>(SharedFromThis())));
    }

    void Slider::RepeatStep(int, int, int)
    {
        // Holding the button while the pointer leaves the arrow pauses the repeat; the timer keeps
        // running, so it resumes on return.
        if (dragging || hoverPart == 0 || hoverPart == 2)
            return;
        const double before = value;
        SetValue(hoverPart < 0 ? value - step : value + step);
        EmitActionIfChanged(before);
    }

    void Slider::EmitActionIfChanged(double before)
    {
        // Listeners get the value cut to a whole number: 2.7 is sent as 2.
        if (value != double(int(before)))
            EmitWidgetEvent(EVENT_WIDGETACTION, int(value));
    }
}
