#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <memory>

namespace Vornek
{
    class Label;
    class Panel;
    class Widget;

    // One row of a property group: a row panel holding the name at the left and the editor chosen by the kind.
    class Property : public Object
    {
    public:
        Property(const WString& name, std::shared_ptr<Panel> row, std::shared_ptr<Label> label,
                 std::shared_ptr<Widget> editor, int kind);
        ~Property() override;

        // Hides or shows the row; the grid's next Arrange closes or opens the gap.
        void SetHidden(bool hidden);

        WString name;
        std::shared_ptr<Panel> row;
        std::shared_ptr<Label> label;
        std::shared_ptr<Widget> editor;
        int kind = 0;
    };
}
