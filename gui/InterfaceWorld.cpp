#include "gui/Interface.h"

#include "gui/WorldInterfaceSprites.h"
#include "scene/World.h"

namespace Vornek
{
    // Apart from the window's interface: only programs that draw interfaces in worlds link the widgets' sprites.
    std::shared_ptr<Interface> CreateInterface(std::shared_ptr<World> world, std::shared_ptr<Font> font,
                                               const iVec2& size)
    {
        if (!world || !font)
            return nullptr;
        auto ui = std::make_shared<Interface>();
        ui->world = world;
        ui->sprites = std::make_shared<WorldInterfaceSprites>();
        world->interfaces.push_back(ui);
        ui->size = size;
        ui->font = font;
        ui->BuildIcons();
        ui->MakeRoot(size);
        return ui;
    }
}
