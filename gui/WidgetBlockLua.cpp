/*
 * Registers the drawing block with Lua; scripts write its fields directly, without passing through
 * SetShape or SetText.
 */
#include "gui/WidgetBlockLua.h"

#include "gui/WidgetBlock.h"
#include "scripting/sol/sol.h"
#include "scripting/sol/usertype.h"

namespace Vornek
{
    void BindWidgetBlock(sol::state* lua)
    {
        // Assigning text changes only the string and leaves textblock as it was.
        lua->new_usertype<WidgetBlock>(
            "WidgetBlock", "position", &WidgetBlock::position, "size", &WidgetBlock::size, "hidden",
            &WidgetBlock::hidden, "radius", &WidgetBlock::radius, "color", &WidgetBlock::color, "text",
            sol::property([](const WidgetBlock& block) { return block.text; },
                          [](WidgetBlock& block, const WString& text) { block.text = text; }));
    }
}
