#pragma once

// Menus built from a JSON description: {"menu": {"name": ..., "hotkey": ..., "mods": ..., "enabled": ...,
// "kids": [...]}}.

#include "core/WString.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace Vornek
{
    class Menu;
    class Widget;
}

namespace Vornek::Client
{
    // The menu of the document's "menu" object under `parent`; empty when there is none.
    std::shared_ptr<Menu> CreateMenuFromJson(const nlohmann::json& document, std::shared_ptr<Widget> parent);
    // The same with the document read from a file.
    std::shared_ptr<Menu> LoadMenu(const WString& path, std::shared_ptr<Widget> parent);
    // One item and its kids; a hotkey or modifiers that are not non-negative integers register no shortcut.
    std::shared_ptr<Menu> BuildMenuItem(const nlohmann::json& item, std::shared_ptr<Widget> parent);
}
