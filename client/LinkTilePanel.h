#pragma once

#include "client/ImageBox.h"
#include "client/UIElement.h"

#include <memory>
#include <vector>

namespace Vornek::Hub
{
    // A page of a title and a 2 x 2 grid of link tiles: a coloured picture with an icon, a caption under it; the
    // tile lights up under the pointer (while the client's window is active) and a click opens its page of the web
    // site in the browser. The learn and community pages are two of them.
    class LinkTilePanel : public UIElement
    {
    public:
        struct Tile
        {
            WString caption;
            // Below "UI/Icons/Client/".
            WString iconFile;
            Vec4 pictureColor;
            // Appended to the site's address.
            WString path;
            iVec2 position;
        };

        bool ProcessEvent(const Event& event) override;
        // Makes the page at 0, 0 of `parent` with the given size (the place given is not used); hidden.
        virtual void Build(int x, int y, int width, int height, std::shared_ptr<Widget> parent);

        virtual WString Title() const = 0;
        virtual const std::vector<Tile>& Tiles() const = 0;

        std::shared_ptr<Panel> panel;
        std::vector<ImageBox> entries;

    private:
        ImageBox CreateTile(const Tile& tile);
        bool WindowActive() const;
        void Light(const ImageBox& entry, bool lit);
    };
}
