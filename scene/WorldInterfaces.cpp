/*
 * Drops expired interfaces from the world's list and updates the live ones.
 */
#include "scene/World.h"

#include "gui/Interface.h"

#include <algorithm>

namespace Vornek
{
    void World::RedrawInterfaces()
    {
        redrawinterfaces.clear();
        std::erase_if(interfaces, [](const std::weak_ptr<Interface>& entry) { return entry.expired(); });
        // Iterating a copy keeps the loop valid if an Update changes the list.
        const auto live = interfaces;
        for (const auto& entry : live)
        {
            if (const auto ui = entry.lock())
                ui->Update();
        }
    }
}
