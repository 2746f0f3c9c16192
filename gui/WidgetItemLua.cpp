/*
 * Publishes list items to Lua as a class whose listed properties can be read but not assigned.
 */
#include "gui/WidgetItem.h"

#include "image/Icon.h"
#include "image/Pixmap.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

#include <string>

namespace Vornek
{
    void WidgetItem::BindClass(sol::state* lua)
    {
        // Text is handed over as a converted narrow string, while extra, icon and pixmap go out as
        // shared pointers, so a script holding one keeps the object alive.
        lua->new_usertype<WidgetItem>(
            "WidgetItemClass", sol::base_classes, sol::bases<Object>(),
            "extra", sol::readonly_property([](const WidgetItem& item) { return item.extra; }),
            "state", sol::readonly_property([](const WidgetItem& item) { return item.state; }),
            "icon", sol::readonly_property([](const WidgetItem& item) { return item.icon; }),
            "pixmap", sol::readonly_property([](const WidgetItem& item) { return item.pixmap; }),
            "text", sol::readonly_property([](const WidgetItem& item) { return std::string(item.text.ToAnsiString()); }));
    }
}
