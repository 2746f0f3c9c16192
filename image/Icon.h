#pragma once

#include "assets/Asset.h"
#include "math/iVec2.h"

#include <map>
#include <memory>
#include <string>

namespace Vornek
{
    class Buffer;
    class Pixmap;

    namespace Platform
    {
        class SvgImage;
    }

    // A vector image read from an SVG document and rasterised on demand into RGBA pixmaps at any scale, so interface
    // glyphs stay sharp at every display scale. Pixmaps are cached per exact scale, weakly.
    class Icon : public Asset
    {
    public:
        Icon();
        ~Icon() override;

        // Object's table plus "size".
        sol::table debug(sol::this_state state) const override;
        // Releases the source and the image; the size and the raster cache stay.
        void Reset() override;
        // False: an icon is never read again.
        bool Reload(LoadFlags flags) override;
        // Accepts a stream beginning with "<?xml" or "<svg" whose rest parses as SVG.
        bool Load(std::shared_ptr<Stream> stream, LoadFlags flags) override;
        // An icon of the same path, size and source, parsed anew, with an empty raster cache.
        std::shared_ptr<Asset> Copy() override;
        // Writes the SVG text as it was read to a path ending in ".svg" (any case); false for other extensions.
        bool Save(const WString& path, SaveFlags flags) override;

        // A pixmap of Round(size x scale) in TEXTURE_RGBA; empty for a scale not above 0, an unloaded icon or a size
        // that rounds to 0. With cache, a pixmap of the same scale that is still held elsewhere is returned again.
        virtual std::shared_ptr<Pixmap> Rasterize(float scale, bool cache = true);

        // Publishes "IconClass", "LoadIcon" and the colour functions.
        static void BindClass(sol::state* lua);

        // The SVG text followed by one zero byte; empty before loading.
        std::shared_ptr<Buffer> source;
        // The parsed document; an icon made by CreateIcon parses its text when first rasterised.
        std::shared_ptr<Platform::SvgImage> image;
        std::map<float, std::weak_ptr<Pixmap>> rastercache;
        iVec2 size;
    };

    // An icon of SVG text the program writes itself, of a known size in pixels. The text is parsed only when the
    // icon is first rasterised: the interface's built-in icons are made for every interface, and most are never drawn.
    std::shared_ptr<Icon> CreateIcon(const std::string& svg, const iVec2& size);
    std::shared_ptr<Icon> LoadIcon(const WString& path, LoadFlags flags = LOAD_DEFAULT);
    std::shared_ptr<Icon> LoadIcon(std::shared_ptr<Stream> stream, LoadFlags flags = LOAD_DEFAULT);
}
