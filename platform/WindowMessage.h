#pragma once

#include <cstdint>
#include <string>

namespace Vornek::Platform
{
    // What the window system tells one window, already in engine terms: client coordinates, the engine's key codes
    // (virtual-key numbering) and mouse button codes, wheel turns in 1/120 notches, characters as UTF-16 units.
    enum class WindowMessageKind
    {
        Move,         // x, y: new client-area position on the screen
        Size,         // width, height: new client size; sizestate says restored, minimised or maximised
        FocusGained,
        FocusLost,
        Close,        // the user asked to close the window
        Paint,        // x, y, width, height: the dirty rectangle, every invalidation since the last paint
        MouseMove,    // x, y
        MouseLeave,
        ButtonDown,   // button, x, y: a single press
        DoubleClick,  // button, x, y: the second press of a double click (by the system double-click time)
        ButtonUp,     // button, x, y
        Wheel,        // delta (positive away from the user, 120 per notch), x, y
        KeyDown,      // key
        KeyUp,        // key
        Character,    // character: one UTF-16 unit (control characters included)
        DropFile,     // text: the UTF-8 path, x, y: the drop point
        ScaleChange,  // dpi: the new DPI of the window's display; x, y, width, height: the suggested rectangle
        RawMotion,    // motionx, motiony: relative pointer motion
    };

    enum class WindowSizeState
    {
        Restored,
        Minimised,
        Maximised,
    };

    struct WindowMessage
    {
        WindowMessageKind kind = WindowMessageKind::Paint;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int button = 0;
        int key = 0;
        int delta = 0;
        char16_t character = 0;
        int dpi = 96;
        float motionx = 0;
        float motiony = 0;
        WindowSizeState sizestate = WindowSizeState::Restored;
        std::string text;
    };

    // Receives a window's messages on the main thread, inside the message pump.
    class WindowMessageSink
    {
    public:
        virtual void HandleMessage(const WindowMessage& message) = 0;

    protected:
        ~WindowMessageSink() = default;
    };
}
