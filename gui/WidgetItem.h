#pragma once

#include "core/Object.h"
#include "core/WString.h"

#include <memory>

namespace sol
{
    class state;
}

namespace Vornek
{
    class Icon;
    class Pixmap;

    // One entry of a list-like widget (list boxes, combo boxes, tabbers). Kept by value in the widget.
    class WidgetItem : public Object
    {
    public:
        WidgetItem() = default;
        explicit WidgetItem(const WString& text) : text(text) {}
        ~WidgetItem() override = default;

        float iconscale = 1.0f;
        WString text;
        std::shared_ptr<Icon> icon;
        std::shared_ptr<Pixmap> pixmap;
        int state = 0;
        std::shared_ptr<Object> extra;

        // Publishes "WidgetItemClass".
        static void BindClass(sol::state* lua);
    };
}
