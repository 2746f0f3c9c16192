/*
 * Copies RGBA pixels into an SDL cursor owned by a shared object, which can put it on the pointer
 * and frees it when the last holder lets go.
 */
#include "platform/CustomCursor.h"

#include <SDL.h>

#include <cstring>

namespace Vornek::Platform
{
    std::shared_ptr<CustomCursor> CustomCursor::Create(int width, int height, const uint8_t* rgba, int hotx, int hoty)
    {
        // The hot spot counts from 0, so in an image 32 wide the last allowed column is 31.
        if (width < 1 || height < 1 || !rgba || hotx < 0 || hoty < 0 || hotx >= width || hoty >= height)
            return nullptr;
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return nullptr;
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (!image)
            return nullptr;
        // Copied row by row because the surface's pitch may be larger than width * 4.
        for (int row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(image->pixels) + row * image->pitch, rgba + size_t(row) * width * 4,
                        size_t(width) * 4);
        SDL_Cursor* cursor = SDL_CreateColorCursor(image, hotx, hoty);
        // SDL's cursor does not need the surface once made, so it is freed on both outcomes.
        SDL_FreeSurface(image);
        if (!cursor)
            return nullptr;
        return std::shared_ptr<CustomCursor>(new CustomCursor(cursor));
    }

    CustomCursor::~CustomCursor()
    {
        // A cursor still on the screen gives way to the default one before it goes.
        if (SDL_GetCursor() == static_cast<SDL_Cursor*>(cursor))
            SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
    }

    void CustomCursor::Apply() const
    {
        SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
    }
}
