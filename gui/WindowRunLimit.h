#pragma once

#include <string>

namespace Vornek
{
    class Window;

    // A run of a script that ends by itself, for checking scripts unattended: a script's loop asks Window::Closed
    // once a frame, so after the set number of those calls the window's framebuffer captures the next frame, and
    // once the capture has arrived and is written to the PNG file the window reports itself closed. The loop, and
    // the script, stay as they are. Off unless set (the console's "--frames" and "--capture").
    class WindowRunLimit
    {
    public:
        // Ends runs after `frames` frames (0 switches the limit off); an empty path ends them without a capture.
        static void Set(int frames, std::string capturepath);
        // Counts a frame of the window; true once its run is over.
        static bool Ends(Window& window);

    private:
        static bool WriteCapture(Window& window);
    };
}
