/*
 * Sets the mouse pointer's shape and visibility through SDL. Shapes are made on first use, from
 * SDL's system cursors or, for the drag kinds, drawn with cairo, and are then kept in a table
 * indexed by kind. Hiding is counted separately from the shape. Both keep their state in plain
 * statics without a lock, so the calls belong on one thread.
 */
#include "platform/SystemCursors.h"

#include <SDL.h>
#include <cairo.h>

#include <array>
#include <cmath>

namespace Vornek::Platform
{
    namespace
    {
        constexpr int DragCursorSize = 32;

        // An arrow with a small box under it (move), a plus in the box (copy) or a bent arrow in it (link).
        SDL_Cursor* MakeDragCursor(int kind)
        {
            SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, DragCursorSize, DragCursorSize, 32,
                                                                SDL_PIXELFORMAT_ARGB8888);
            if (!image)
                return nullptr;
            // cairo draws straight into the SDL surface's pixels: both formats are 32-bit words
            // with alpha in the top byte. The cairo surface only borrows them, so the image must
            // outlive it.
            cairo_surface_t* surface = cairo_image_surface_create_for_data(
                static_cast<unsigned char*>(image->pixels), CAIRO_FORMAT_ARGB32, image->w, image->h, image->pitch);
            cairo_t* context = cairo_create(surface);
            const double arrow[][2] = {{0.5, 0.5}, {0.5, 16.5}, {4.5, 12.5}, {7.5, 18.5}, {9.5, 17.5}, {6.5, 11.5},
                                       {11.5, 11.5}};
            cairo_move_to(context, arrow[0][0], arrow[0][1]);
            for (const auto& point : arrow)
                cairo_line_to(context, point[0], point[1]);
            cairo_close_path(context);
            cairo_set_source_rgb(context, 1, 1, 1);
            // Keeps the path after filling, so the same outline can be stroked in black over the
            // white.
            cairo_fill_preserve(context);
            cairo_set_source_rgb(context, 0, 0, 0);
            cairo_set_line_width(context, 1);
            cairo_stroke(context);
            cairo_rectangle(context, 12.5, 18.5, 10, 10);
            cairo_set_source_rgb(context, 1, 1, 1);
            cairo_fill_preserve(context);
            cairo_set_source_rgb(context, 0, 0, 0);
            cairo_stroke(context);
            // The plus is centred at (17.5, 23.5), the middle of the box, which spans 12.5 to 22.5
            // across and 18.5 to 28.5 down. Kind 10 matches neither branch and keeps the box
            // empty.
            if (kind == 11)
            {
                cairo_move_to(context, 17.5, 20.5);
                cairo_line_to(context, 17.5, 26.5);
                cairo_move_to(context, 14.5, 23.5);
                cairo_line_to(context, 20.5, 23.5);
                cairo_stroke(context);
            }
            else if (kind == 12)
            {
                cairo_move_to(context, 15.5, 26.5);
                cairo_line_to(context, 15.5, 21.5);
                cairo_line_to(context, 20.5, 21.5);
                cairo_move_to(context, 18.5, 19.5);
                cairo_line_to(context, 20.5, 21.5);
                cairo_line_to(context, 18.5, 23.5);
                cairo_stroke(context);
            }
            // The drawing has to be finished and cairo's hold on the pixels given up before SDL
            // reads them.
            cairo_destroy(context);
            cairo_surface_destroy(surface);
            // The hot spot is the top left pixel, where the arrow has its tip.
            SDL_Cursor* cursor = SDL_CreateColorCursor(image, 0, 0);
            SDL_FreeSurface(image);
            return cursor;
        }

        SDL_Cursor* MakeCursor(int kind)
        {
            // Indexed by kind directly; entry 0 only fills the place, as kinds start at 1. Kind 5,
            // for example, gives the north-south cursor.
            static constexpr std::array<SDL_SystemCursor, 10> system = {
                SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_HAND,
                SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,   SDL_SYSTEM_CURSOR_SIZENS,
                SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENWSE,
                SDL_SYSTEM_CURSOR_SIZEALL};
            if (kind >= 1 && kind <= 9)
                return SDL_CreateSystemCursor(system[size_t(kind)]);
            return MakeDragCursor(kind);
        }
    }

    void ApplyCursorShape(int kind)
    {
        if (kind < 1 || kind > 12 || SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        // Thirteen places let kinds 1 to 12 index without an offset. A cursor that could not be
        // made stays null, so the next call for that kind tries again and the present shape
        // remains.
        static std::array<SDL_Cursor*, 13> cursors = {};
        if (!cursors[size_t(kind)])
            cursors[size_t(kind)] = MakeCursor(kind);
        if (cursors[size_t(kind)])
            SDL_SetCursor(cursors[size_t(kind)]);
    }

    void ShowSystemPointer(bool show)
    {
        // Two hides and one show leave the count at 1 and the pointer hidden. A show without a
        // matching hide is ignored, so it cannot cancel a later hide.
        static int hidden = 0;
        if (show && hidden > 0)
            --hidden;
        else if (!show)
            ++hidden;
        // The count changes even while video is not running; it then takes effect at the first
        // call made after video has started.
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
            SDL_ShowCursor(hidden == 0 ? SDL_ENABLE : SDL_DISABLE);
    }
}
