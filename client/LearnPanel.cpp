/*
 * Supplies the title and tiles that the LinkTilePanel base lays out, lights up and opens.
 */
#include "client/LearnPanel.h"

namespace Vornek::Hub
{
    WString LearnPanel::Title() const
    {
        return u"Learn";
    }

    // Built on the first call and kept, so the returned reference stays valid. Positions step by
    // 320 and 220: the 300 x 200 tile plus 20.
    const std::vector<LinkTilePanel::Tile>& LearnPanel::Tiles() const
    {
        // The site's own page names, capitals and singulars included.
        static const std::vector<Tile> tiles{
            {u"Introduction", u"intro.svg", Vec4(0, 0.75f, 0.75f, 1), u"/learn", iVec2(0, 80)},
            {u"Editor", u"editor.svg", Vec4(217 / 255.0f, 80 / 255.0f, 0, 1), u"/learn/editor", iVec2(320, 80)},
            {u"Programming", u"code.svg", Vec4(0, 0.7f, 0.3f, 1), u"/learn/Programming", iVec2(0, 300)},
            {u"Components", u"component.svg", Vec4(0.5f, 0, 1, 1), u"/learn/Component", iVec2(320, 300)},
        };
        return tiles;
    }
}
