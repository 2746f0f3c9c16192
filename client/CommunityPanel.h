#pragma once

#include "client/LinkTilePanel.h"

namespace Vornek::Hub
{
    // The "Community" page: four link tiles to the community pages of the web site.
    class CommunityPanel : public LinkTilePanel
    {
    public:
        WString Title() const override;
        const std::vector<Tile>& Tiles() const override;
    };
}
