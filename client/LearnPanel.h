#pragma once

#include "client/LinkTilePanel.h"

namespace Vornek::Hub
{
    // The "Learn" page: four link tiles to the learning pages of the web site.
    class LearnPanel : public LinkTilePanel
    {
    public:
        WString Title() const override;
        const std::vector<Tile>& Tiles() const override;
    };
}
