#pragma once

#include "core/WString.h"

namespace sol
{
    class state;
}

namespace Vornek
{
    // Modal message boxes that wait for the user; serious boxes carry the warning icon. A box that cannot be shown
    // answers as if cancelled.
    void Notify(const WString& text, const WString& title, bool serious = false);
    // True when OK was pressed.
    bool Confirm(const WString& text, const WString& title, bool serious = false);
    // 1 for Yes, -1 for No, 0 for Cancel or closing the box.
    int Proceed(const WString& text, const WString& title, bool serious = false);
}

namespace Vornek::Core
{
    // Publishes "Notify", "Confirm" and "Proceed", each as (text [, title [, serious]]).
    void BindMessageBoxes(sol::state* lua);
}
