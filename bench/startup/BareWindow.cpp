// The reference for the client's start-up: a bare SDL2 program that opens a window of the client's size, shown
// through the X server's shared memory as the client's is, paints it once and waits for the end.
#include <SDL.h>

int main()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("Bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 600,
                                          SDL_WINDOW_RESIZABLE);
    if (!window)
        return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface)
    {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 31, 31, 31));
        SDL_UpdateWindowSurface(window);
    }
    SDL_Event event;
    while (SDL_WaitEvent(&event))
        if (event.type == SDL_QUIT)
            break;
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
