#pragma once

#include "core/Event.h"
#include "gui/Widget.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class Slider;
    class TextField;

    enum SpinnerStyle : int
    {
        SPINNER_INTEGER = 0,
        SPINNER_DECIMAL = 1,
        SPINNER_NOSTEPPER = 2,
    };

    // A numeric field: a text field for typing the number and, at its right, an up/down stepper. The number is the
    // widget's value (NaN: empty), limited by the widget's range where its ends are numbers. Every committed change
    // is reported with EVENT_WIDGETACTION from the spinner: an integer spinner sends the integer as data, a decimal
    // one the bits of the number as a 32-bit float (read back with IntBitsToFloat).
    class Spinner : public Widget
    {
    public:
        Spinner();
        ~Spinner() override;

        void SetFontScale(float scale) override;
        void SetColor(float r, float g, float b, float a = 1.0f, int index = 0, int transition = 0) override;
        void SetRange(double minimum, double maximum, double step = 1.0) override;
        void SetValue(double value) override;
        // The text field's current text.
        WString GetText(bool selection = false) const override;

        // Which typed characters may go into the field: digits, "." in decimal mode, "-" when the range goes below 0.
        static bool FilterText(const WString& typed, std::shared_ptr<Object> extra);
        // The text the field shows for a value.
        WString DisplayText(double value) const;
        bool ProcessEvent(const Event& event);

        // Publishes "SpinnerClass", "CreateSpinner" and the SPINNER_ styles.
        static void BindClass(sol::state* lua);

        std::shared_ptr<TextField> textField;
        std::shared_ptr<Slider> stepper;
        bool clampToRange = false;

        using Widget::SetColor;

    private:
        bool Decimal() const { return (style & SPINNER_DECIMAL) != 0; }
        double Increment() const;
        double Limited(double x) const;
        bool Step(int direction);
        bool Commit();
        void Announce(EventId id, int data);
    };

    std::shared_ptr<Spinner> CreateSpinner(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                           int style = SPINNER_INTEGER);
}
