#pragma once

#include <cstdint>
#include <memory>

namespace Vornek::Platform
{
    // A cursor drawn by the program: straight (not premultiplied) RGBA rows, top row first, with the hot spot that
    // points. Shown by a window given it as its cursor while the pointer is over that window.
    class CustomCursor
    {
    public:
        // Null before the window system is started (by the first window), the size is empty or the hot spot lies outside the image.
        static std::shared_ptr<CustomCursor> Create(int width, int height, const uint8_t* rgba, int hotx, int hoty);

        ~CustomCursor();
        CustomCursor(const CustomCursor&) = delete;
        CustomCursor& operator=(const CustomCursor&) = delete;

        // Makes this the pointer's shape now.
        void Apply() const;

    private:
        explicit CustomCursor(void* cursor) : cursor(cursor) {}

        void* cursor; // the window system's cursor
    };
}
