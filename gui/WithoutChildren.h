#pragma once

#include <functional>

namespace Vornek
{
    class Widget;

    // Runs `step` with the widget's child list set aside, so the base geometry code moves the widget alone; composite
    // widgets then place their parts themselves.
    void WithoutChildren(Widget& widget, const std::function<void()>& step);
}
