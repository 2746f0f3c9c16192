/*
 * Makes text splitting and replacing callable from Lua as two global functions, whose lambdas pass
 * their arguments straight to the WString methods.
 */
#include "core/WString.h"

#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void WString::BindClass(sol::state* lua)
    {
        lua->set_function("Split", [](const WString& text, const WString& separator) { return text.Split(separator); });
        lua->set_function("Replace", [](const WString& text, const WString& find, const WString& replacement) {
            return text.Replace(find, replacement);
        });
    }
}
