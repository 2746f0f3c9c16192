/*
 * Turns a JSON tree into a tree of menus. LoadMenu reads the file, CreateMenuFromJson picks out
 * the "menu" object, and BuildMenuItem makes one item and calls itself for its kids with that item
 * as their parent. A wrong shape at the top gives an empty pointer.
 */
#include "client/MenuJson.h"

#include "core/JsonFiles.h"
#include "gui/Menu.h"
#include "core/JsonText.h"

namespace Vornek::Client
{
    namespace
    {
        int NonNegativeInteger(const nlohmann::json& item, const char* key)
        {
            const auto found = item.find(key);
            if (found == item.end())
                return 0;
            // A missing key or a value outside 0 to INT32_MAX, such as -1, gives 0.
            return static_cast<int>(Core::JsonWholeNumber(*found, 0, INT32_MAX).value_or(0));
        }
    }

    std::shared_ptr<Menu> CreateMenuFromJson(const nlohmann::json& document, std::shared_ptr<Widget> parent)
    {
        if (!document.is_object())
            return nullptr;
        const auto menu = document.find("menu");
        if (menu == document.end() || !menu->is_object())
            return nullptr;
        return BuildMenuItem(*menu, std::move(parent));
    }

    std::shared_ptr<Menu> LoadMenu(const WString& path, std::shared_ptr<Widget> parent)
    {
        return CreateMenuFromJson(LoadJson(path), std::move(parent));
    }

    std::shared_ptr<Menu> BuildMenuItem(const nlohmann::json& item, std::shared_ptr<Widget> parent)
    {
        if (!item.is_object())
            return nullptr;
        WString text;
        if (const auto name = item.find("name"); name != item.end())
            text = WString(*name);
        const auto menu = CreateMenu(text.Trim(), std::move(parent), NonNegativeInteger(item, "hotkey"),
                                     NonNegativeInteger(item, "mods"));
        if (!menu)
            return nullptr;
        // Without a boolean "enabled" the item keeps the state it was created with.
        if (const auto enabled = item.find("enabled"); enabled != item.end() && enabled->is_boolean())
        {
            if (enabled->get<bool>())
                menu->Enable();
            else
                menu->Disable();
        }
        // Kids are made in array order. The result is not checked, so an entry that is not an
        // object is skipped and its siblings are still built.
        if (const auto kids = item.find("kids"); kids != item.end() && kids->is_array())
            for (const nlohmann::json& kid : *kids)
                BuildMenuItem(kid, menu);
        return menu;
    }
}
