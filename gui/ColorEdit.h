#pragma once

#include "core/Event.h"
#include "gui/Widget.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    class Panel;
    class VectorEdit;

    enum ColorEditStyle : int
    {
        COLOREDIT_DEFAULT = 0,
        COLOREDIT_ALPHA = 1,
    };

    // One colour: a swatch at the left (a click opens the desktop's colour requester) and one integer spinner per
    // channel, 0 ... 255, labelled R, G, B (and a fourth for alpha with COLOREDIT_ALPHA). Colour index 0 of the
    // widget is the edited colour; every change the user makes is reported by one EVENT_WIDGETACTION whose data is
    // the colour packed by Rgba. Setting the colour emits nothing.
    class ColorEdit : public Widget
    {
    public:
        ColorEdit();
        ~ColorEdit() override;

        Vec4 GetColor(int index = 0) const override;
        void SetColor(float r, float g, float b, float a = 1.0f, int index = 0, int transition = 0) override;
        void UpdateLayout() override;
        void SetShape(int x, int y, int width, int height) override;

        bool ProcessEvent(const Event& event);

        // Publishes "ColorEditClass", "CreateColorEdit" and the COLOREDIT_ styles.
        static void BindClass(sol::state* lua);

        Vec4 editedColor = Vec4(1, 1, 1, 1);
        std::shared_ptr<VectorEdit> vectorEdit;
        std::shared_ptr<Panel> swatch;
        std::shared_ptr<Panel> pressOverlay;

        using Widget::SetColor;
        using Widget::SetShape;

    private:
        void PlaceParts();
        int Channel(int index) const;
        bool HasAlpha() const;
        void PressSwatch();
        void ReleaseSwatch(const iVec2& at);
        bool ChannelsChanged();
        void Announce(int r, int g, int b, int a);
    };

    std::shared_ptr<ColorEdit> CreateColorEdit(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                               int style = COLOREDIT_DEFAULT);
}
