/*
 * Holds a widget's child list in a local variable while a step runs, then puts it back.
 */
#include "gui/WithoutChildren.h"

#include "gui/Widget.h"

#include <utility>

namespace Vornek
{
    void WithoutChildren(Widget& widget, const std::function<void()>& step)
    {
        auto children = std::move(widget.kids);
        widget.kids.clear();
        step();
        widget.kids = std::move(children);
    }
}
