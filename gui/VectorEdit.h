#pragma once

#include "core/Event.h"
#include "gui/Widget.h"

#include <array>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Label;
    class Spinner;

    enum VectorEditStyle : int
    {
        VECTOREDIT_DEFAULT = 0, // three decimal components, captioned X, Y, Z
        VECTOREDIT_TWO = 1,
        VECTOREDIT_FOUR = 4, // wins over VECTOREDIT_TWO
        VECTOREDIT_INTEGER = 8,
        VECTOREDIT_UVW = 16, // captions U, V, W and an empty fourth
    };

    // Two to four spinners side by side, each with a small caption at its left. The components are the spinners'
    // values, read and written there. A change of any component is reported as EVENT_WIDGETACTION from the editor,
    // a component gaining or losing the focus as EVENT_WIDGETGAINFOCUS / EVENT_WIDGETLOSEFOCUS (the caption takes
    // the selection colour meanwhile). Captions disappear when the cells get narrower than 60 pixels (scaled).
    class VectorEdit : public Widget
    {
    public:
        VectorEdit();
        ~VectorEdit() override;

        void SetRange(double minimum, double maximum, double step = 1.0) override;
        void UpdateLayout() override;
        void SetShape(int x, int y, int width, int height) override;
        // Every spinner takes the colour at once, then the editor itself.
        void SetColor(const Vec4& color, int index = 0, int transition = 0) override;

        bool ProcessEvent(const Event& event);

        // Publishes "VectorEditClass", "CreateVectorEdit" and the VECTOREDIT_ styles.
        static void BindClass(sol::state* lua);

        int count = 3;
        std::array<std::shared_ptr<Spinner>, 4> spinners;
        std::array<std::shared_ptr<Label>, 4> labels;

        using Widget::SetColor;
        using Widget::SetShape;

    private:
        void PlaceParts();
        int ComponentOf(const std::shared_ptr<Object>& source) const;
    };

    std::shared_ptr<VectorEdit> CreateVectorEdit(int x, int y, int width, int height, std::shared_ptr<Widget> parent,
                                                 int style = VECTOREDIT_DEFAULT);
}
