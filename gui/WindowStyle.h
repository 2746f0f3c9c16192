#pragma once

namespace Vornek
{
    enum WindowStyles : int
    {
        WINDOW_TITLEBAR = 1,
        WINDOW_RESIZABLE = 2,
        WINDOW_HIDDEN = 64,
        WINDOW_ACCEPTFILES = 128,
        WINDOW_CENTER = 512,
        WINDOW_FULLSCREEN = 1024,
        WINDOW_CHILD = 4096,
        WINDOW_CLIENTCOORDS = 32768,
        WINDOW_DEFAULT = WINDOW_TITLEBAR | WINDOW_CENTER | WINDOW_CLIENTCOORDS,
    };

    enum MouseCursor : int
    {
        CURSOR_NONE = 0,
        CURSOR_DEFAULT = 1,
        CURSOR_HAND = 2,
        CURSOR_CROSS = 3,
        CURSOR_IBEAM = 4,
        CURSOR_SIZENS = 5,
        CURSOR_SIZEWE = 6,
        CURSOR_SIZENESW = 7,
        CURSOR_SIZENWSE = 8,
        CURSOR_SIZEALL = 9,
        CURSOR_DRAG = 10,
        CURSOR_DRAG2 = 11,
        CURSOR_DRAG3 = 12,
        CURSOR_CUSTOM = 13,
    };

    // Where text sits in its rectangle: one horizontal and one vertical value added (the alignment of widget
    // drawing blocks, text sprites and the painter's DrawText).
    enum TextAlignment : int
    {
        TEXT_LEFT = 0,
        TEXT_CENTER = 1,
        TEXT_RIGHT = 2,
        TEXT_TOP = 0,
        TEXT_MIDDLE = 4,
        TEXT_BOTTOM = 64,
    };

    // Further layout flags of the painter's DrawText, added to the alignment.
    enum TextFlags : int
    {
        TEXT_WORDWRAP = 16,
    };
}
