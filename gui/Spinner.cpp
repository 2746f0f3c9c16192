/*
 * Joins a text field and an optional two-arrow stepper into one number input. Events of both
 * children arrive in ProcessEvent: the stepper's action goes to Step, the field's to Commit, and
 * each updates value and text and tells listeners through Announce. Decimal() picks between two
 * number paths: action events carry whole numbers as they are and others as the bits of a float.
 * NaN marks something not set: a value not entered, a range bound that is open, or a step left to
 * Increment.
 */
#include "gui/Spinner.h"

#include "core/Events.h"
#include "gui/Slider.h"
#include "gui/TextField.h"
#include "gui/WeakEventListener.h"
#include "math/ScalarMath.h"

#include <cmath>
#include <sstream>

namespace Vornek
{
    namespace
    {
        constexpr int StepperWidth = 12;

        bool ForwardToSpinner(Object& spinner, const Event& event)
        {
            return static_cast<Spinner&>(spinner).ProcessEvent(event);
        }

        double RoundHalfAway(double x)
        {
            // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3. NaN becomes 0, because
            // converting NaN to an integer is undefined.
            return std::isnan(x) ? 0.0 : std::round(x);
        }
    }

    Spinner::Spinner() = default;

    Spinner::~Spinner() = default;

    std::shared_ptr<Spinner> CreateSpinner(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                           int style)
    {
        auto spinner = std::make_shared<Spinner>();
        spinner->Initialize(WString(), x, y, width, height, std::move(parent), style);
        int fieldwidth = width;
        if (!(style & SPINNER_NOSTEPPER))
        {
            spinner->stepper = CreateSlider(width - StepperWidth, 0, StepperWidth, height, spinner,
                                            SLIDER_STEPPER | SLIDER_VERTICAL);
            spinner->stepper->SetLayout(0, 1, 1, 1);
            // The stepper's value is only a direction: it rests at 0, a press makes it -1 or 1,
            // and Step puts it back.
            spinner->stepper->SetRange(-1, 1, 1);
            // The field reaches one pixel under the stepper, so their borders overlap.
            fieldwidth = width - (StepperWidth - 1);
        }
        spinner->textField = CreateTextField(0, 0, fieldwidth, height, spinner, TEXTFIELD_DEFAULT);
        spinner->textField->SetLayout(1, 1, 1, 1);
        spinner->textField->SetCharacterFilter(&Spinner::FilterText, spinner);
        spinner->clampToRange = false;
        spinner->range = dVec2(NAN, NAN);
        spinner->step = NAN;
        spinner->value = 0.0;
        spinner->textField->SetText(spinner->DisplayText(0.0));
        for (const EventId id : {EVENT_WIDGETGAINFOCUS, EVENT_WIDGETLOSEFOCUS, EVENT_WIDGETACTION})
            WeakEventListener::Listen(id, spinner->textField, spinner, &ForwardToSpinner);
        if (spinner->stepper)
            WeakEventListener::Listen(EVENT_WIDGETACTION, spinner->stepper, spinner, &ForwardToSpinner);
        return spinner;
    }

    WString Spinner::DisplayText(double x) const
    {
        if (!Decimal())
            return WString(static_cast<long long>(RoundHalfAway(x)));
        std::ostringstream stream;
        stream << x;
        std::string text = stream.str();
        // The stream writes six significant digits and turns to an exponent for tiny values;
        // 0.00001 would read 1e-05 and is shown as 0.0.
        if (text.find("e-") != std::string::npos)
            return WString("0.0");
        if (text.find('.') == std::string::npos)
            text += ".0";
        return WString(text);
    }

    void Spinner::SetValue(double x)
    {
        if (std::isnan(x))
        {
            if (std::isnan(value))
                return;
            textField->SetText(WString());
            value = x;
            return;
        }
        if (!std::isnan(value) && value == x)
            return;
        Widget::SetValue(x);
        // Shows the stored value rather than x, in case the base class changed it.
        textField->SetText(DisplayText(value));
    }

    void Spinner::SetRange(double minimum, double maximum, double newstep)
    {
        Widget::SetRange(minimum, maximum, newstep);
        // From here on Step keeps to the range; until then it steps freely.
        clampToRange = true;
    }

    void Spinner::SetFontScale(float scale)
    {
        textField->SetFontScale(scale);
        if (stepper)
            stepper->SetFontScale(scale);
    }

    void Spinner::SetColor(float r, float g, float b, float a, int index, int transition)
    {
        textField->SetColor(r, g, b, a, index, transition);
        if (stepper)
            stepper->SetColor(r, g, b, a, index, transition);
    }

    WString Spinner::GetText(bool selection) const
    {
        return textField->GetText(selection);
    }

    bool Spinner::FilterText(const WString& typed, std::shared_ptr<Object> extra)
    {
        const auto* spinner = static_cast<const Spinner*>(extra.get());
        if (!spinner || typed.GetSize() != 1)
            return false;
        const char16_t c = typed[0];
        if (c >= u'0' && c <= u'9')
            return true;
        // A minus sign is accepted only when the range is known to go below zero, so it is refused
        // while no range is set.
        if (c == u'-')
            return !std::isnan(spinner->range.x) && spinner->range.x < 0.0;
        if (c == u'.')
            return spinner->Decimal();
        return false;
    }

    double Spinner::Increment() const
    {
        // A step that is not a positive number would put every value on an empty grid.
        if (!std::isnan(step) && step > 0.0)
            return step;
        // With no step set, a range of 0 to 1 moves by 0.1 and one of 0 to 10 by 1.
        if (!std::isnan(range.x) && !std::isnan(range.y) && range.y - range.x <= 2.0)
            return 0.1;
        return 1.0;
    }

    double Spinner::Limited(double x) const
    {
        if (!std::isnan(range.x) && x < range.x)
            x = range.x;
        if (!std::isnan(range.y) && x > range.y)
            x = range.y;
        return x;
    }

    bool Spinner::ProcessEvent(const Event& event)
    {
        if (event.id == EVENT_WIDGETACTION && stepper && event.source == stepper)
            return Step(event.data);
        if (event.source != textField)
            return true;
        if (event.id == EVENT_WIDGETACTION)
            return Commit();
        if ((event.id == EVENT_WIDGETGAINFOCUS || event.id == EVENT_WIDGETLOSEFOCUS) && !std::isnan(value))
            Announce(event.id, FloatBitsToInt(float(value)));
        return true;
    }

    bool Spinner::Step(int direction)
    {
        double current = value;
        const WString text = textField->GetText();
        // Text typed but not yet committed counts as the starting point; an empty field or a lone
        // minus sign leaves value in charge.
        if (!text.Replace(WString("-"), WString()).Trim().empty())
            current = text.ToFloat();
        if (!Decimal())
        {
            const auto n = static_cast<long long>(RoundHalfAway(current));
            stepper->SetValue(0);
            long long t = n + direction;
            if (clampToRange && !std::isnan(range.x))
                t = std::max(t, static_cast<long long>(RoundHalfAway(range.x)));
            if (clampToRange && !std::isnan(range.y))
                t = std::min(t, static_cast<long long>(RoundHalfAway(range.y)));
            // At 10 in a range of 0 to 10, a step up is limited back to 10, so nothing changes and
            // no event is sent.
            if (t != n)
            {
                SetValue(double(t));
                stepper->SetValue(0);
                Announce(EVENT_WIDGETACTION, int(t));
            }
            return true;
        }
        const double e = Increment();
        // Snaps to a multiple of e: from 0.42 with e 0.1, one step up gives 5.2, rounded to 5, so
        // 0.5.
        double v = RoundHalfAway((direction * e + current) / e) * e;
        if (clampToRange)
            v = Limited(v);
        SetValue(double(float(RoundHalfAway(v / e))) * e);
        if (value != current)
            Announce(EVENT_WIDGETACTION, FloatBitsToInt(float(v)));
        stepper->SetValue(0);
        return true;
    }

    bool Spinner::Commit()
    {
        const WString text = textField->GetText();
        if (!Decimal())
        {
            const int n = text.ToInt();
            if (std::isnan(value) || value != n)
            {
                SetValue(n);
                Announce(EVENT_WIDGETACTION, int(value));
            }
            return true;
        }
        // Nothing was entered and nothing was set, so there is nothing to commit.
        if (text.Trim().empty() && std::isnan(value))
            return false;
        const double v = Limited(text.ToFloat());
        // Assigned directly, since SetValue returns early on an equal value and would leave the
        // text alone: typing 3 over 3.0 must still be shown as 3.0.
        value = v;
        const WString shown = DisplayText(v);
        if (shown != text)
            textField->SetText(shown);
        Announce(EVENT_WIDGETACTION, FloatBitsToInt(float(v)));
        return true;
    }

    void Spinner::Announce(EventId id, int data)
    {
        // The spinner is named as the source, so listeners need not know its child widgets.
        EmitEvent(id, SharedFromThis(), data);
    }
}
