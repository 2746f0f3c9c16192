/*
 * Forwards sprite building, depth updates and texture requests to the widget or pixmap, and keeps
 * no state of its own.
 */
#include "gui/WorldInterfaceSprites.h"

#include "gui/Widget.h"
#include "image/Pixmap.h"

namespace Vornek
{
    void WorldInterfaceSprites::Build(Widget& widget)
    {
        widget.BuildSprites();
    }

    void WorldInterfaceSprites::UpdateDepth(Widget& widget)
    {
        widget.UpdateSpriteDepths();
    }

    std::shared_ptr<Texture> WorldInterfaceSprites::BlockTexture(Pixmap& pixmap, int filter)
    {
        return pixmap.GetTexture(filter);
    }
}
