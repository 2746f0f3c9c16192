/*
 * Publishes the message box functions to Lua, each as a set of overloads built by one template
 * around the function's address.
 */
#include "core/MessageBoxes.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek::Core
{
    namespace
    {
        // The forms (text), (text, title) and (text, title, serious) of one message box function.
        template <auto Show>
        auto WithDefaults()
        {
            // Default arguments are not part of a function pointer, so calling through `Show`
            // needs all three values. The shorter forms supply an empty title and false
            // themselves.
            return sol::overload([](const WString& text) { return Show(text, WString(), false); },
                                 [](const WString& text, const WString& title) { return Show(text, title, false); },
                                 [](const WString& text, const WString& title, bool serious) {
                                     return Show(text, title, serious);
                                 });
        }
    }

    void BindMessageBoxes(sol::state* lua)
    {
        lua->set_function("Notify", WithDefaults<&Notify>());
        lua->set_function("Confirm", WithDefaults<&Confirm>());
        lua->set_function("Proceed", WithDefaults<&Proceed>());
    }
}
