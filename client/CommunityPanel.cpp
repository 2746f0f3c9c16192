/*
 * Supplies the title and the four link tiles of the community page, set out two by two; the list
 * is built on the first call and kept, so the returned reference stays valid.
 */
#include "client/CommunityPanel.h"

namespace Vornek::Hub
{
    WString CommunityPanel::Title() const
    {
        return u"Community";
    }

    const std::vector<LinkTilePanel::Tile>& CommunityPanel::Tiles() const
    {
        // The site's own page names ("video" is singular there).
        static const std::vector<Tile> tiles{
            {u"Forums", u"forums.svg", Vec4(217 / 255.0f, 80 / 255.0f, 0, 1), u"/community", iVec2(0, 80)},
            {u"Blogs", u"blogs.svg", Vec4(0, 0.7f, 0.3f, 1), u"/community/blogs", iVec2(320, 80)},
            {u"Gallery", u"gallery.svg", Vec4(0.5f, 0, 1, 1), u"/community/gallery", iVec2(0, 300)},
            {u"Videos", u"videos.svg", Vec4(0, 0.75f, 0.75f, 1), u"/community/video", iVec2(320, 300)},
        };
        return tiles;
    }
}
