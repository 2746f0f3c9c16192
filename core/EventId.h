#pragma once

#include <cstdint>

namespace Vornek
{
    // What an event reports. The ids marked "no Lua constant" are not published to scripts.
    enum EventId : int32_t
    {
        EVENT_NONE = 0, // never produced; as a listener id it means every id
        EVENT_WINDOWCLOSE = 1,
        EVENT_WINDOWPAINT = 2,
        EVENT_WINDOWSIZE = 3,
        EVENT_QUIT = 4,
        EVENT_MOUSEMOVE = 5,
        EVENT_MOUSEUP = 6,
        EVENT_MOUSEDOWN = 7,
        EVENT_KEYUP = 8,
        EVENT_KEYDOWN = 9,
        EVENT_WINDOWMOVE = 10,
        EVENT_MOUSEWHEEL = 11,
        EVENT_KEYCHAR = 12,
        EVENT_TIMERTICK = 13,
        EVENT_DOUBLECLICK = 14,
        EVENT_TRIPLECLICK = 15,
        EVENT_MOUSELEAVE = 16,
        EVENT_MOUSEENTER = 17,
        EVENT_WIDGETDESELECT = 18,
        EVENT_WIDGETOPEN = 19,
        EVENT_WIDGETCLOSE = 20,
        EVENT_WIDGETACTION = 21,
        EVENT_WIDGETSELECT = 22,
        EVENT_WIDGETMENU = 23,
        EVENT_DROPFILE = 24, // no Lua constant
        EVENT_MOUSEWHEELDELTA = 25, // no Lua constant
        EVENT_ERROR = 26,
        EVENT_EXIT = 27,
        EVENT_COPYDATA = 28, // no Lua constant
        EVENT_WINDOWSELECT = 29,
        EVENT_WINDOWDESELECT = 30,
        EVENT_KEYREPEAT = 31, // no Lua constant
        EVENT_NCMOUSEDOWN = 32, // no Lua constant
        EVENT_EXITSIZEMOVE = 33, // no Lua constant
        EVENT_WIDGETGAINFOCUS = 34, // no Lua constant
        EVENT_WIDGETLOSEFOCUS = 35, // no Lua constant
        EVENT_WIDGETDROP = 37,
        EVENT_WINDOWDPICHANGED = 38,
        EVENT_FILECREATE = 39,
        EVENT_FILEDELETE = 40,
        EVENT_FILERENAME = 41, // no Lua constant
        EVENT_FILECHANGE = 42,
        EVENT_PRINT = 43,
        EVENT_STARTRENDERER = 44,
    };
}
