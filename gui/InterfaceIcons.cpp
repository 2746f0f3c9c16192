/*
 * Builds the interface's small white pictures, such as the check mark, the arrows and the tree
 * triangles, from polygon points kept in the code. BuildIcons passes each point list with a pixel
 * size to MakeIcon, which wraps it into an SVG document through IconText and has CreateIcon make
 * the Icon that the member then holds.
 */
#include "gui/Interface.h"

#include "image/Icon.h"

#include <string>

namespace Vornek
{
    namespace
    {
        // One white polygon in an SVG document of the given size, written the way the icon files of the interface
        // are written.
        std::string IconText(int width, int height, const char* points)
        {
            // The same size goes into the document's width and height and into its viewBox, so one
            // unit in a point list is one pixel. Points past the width or height fall outside the
            // picture.
            const std::string w = std::to_string(width), h = std::to_string(height);
            return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<!-- Generator: interface icons -->\n"
                   "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                   "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
                   "<svg version=\"1.1\" id=\"Layer_1\" xmlns=\"http://www.w3.org/2000/svg\" x=\"0px\" y=\"0px\" "
                   "width=\"" + w + "px\" height=\"" + h + "px\" viewBox=\"0 0 " + w + " " + h +
                   "\" enable-background=\"new 0 0 " + w + " " + h + "\" xml:space=\"preserve\">\n"
                   "<polygon fill=\"#FFFFFF\" points=\"" + points + "\"/>\n</svg>\n";
        }

        std::shared_ptr<Icon> MakeIcon(int width, int height, const char* points)
        {
            return CreateIcon(IconText(width, height, points), iVec2(width, height));
        }

        constexpr const char* RightTriangle = "1.922,12.5 8.078,6.501 1.922,0.5";
        constexpr const char* DownTriangle = "0.5,2.477 6.499,8.633 12.5,2.477";
    }

    void Interface::BuildIcons()
    {
        checkicon = MakeIcon(16, 16, "14.223,5.228 12.689,3.694 6.333,10.051 3.31,7.027 1.777,8.561 6.319,13.102 "
                                     "6.333,13.088 6.348,13.102");
        comboboxarrow = MakeIcon(13, 10, DownTriangle);
        arrowright = MakeIcon(10, 13, RightTriangle);
        arrowleft = MakeIcon(10, 13, "8.078,0.498 1.922,6.497 8.078,12.498");
        arrowup = MakeIcon(13, 10, "12.5,8.633 6.501,2.477 0.5,8.633");
        arrowdown = MakeIcon(13, 10, DownTriangle);
        // The right angle sits in the lower right corner, so this triangle takes a square box.
        treeexpanded = MakeIcon(13, 13, "2.202,10.781 10.797,10.797 10.797,2.203");
        treecollapsed = MakeIcon(10, 13, RightTriangle);
        // A box up to x 13.549 with a tip at 17.727; knobdown is the same outline with x and y
        // exchanged.
        knobright = MakeIcon(18, 9, "13.549,0 17.727,4.5 13.549,9 0,9 0,0");
        knobdown = MakeIcon(9, 18, "9,13.549 4.5,17.728 0,13.549 0,0 9,0");
    }
}
