#pragma once

#include "platform/WindowMessage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vornek::Platform
{
    class CustomCursor;

    class Canvas;

    struct ScreenRect
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const ScreenRect&) const = default;
    };

    enum class NativeWindowKind
    {
        TopLevel,   // a normal window, with or without a frame
        Popup,      // owned by another window: no frame, no taskbar entry, never activated by a click
        Child,      // inside the parent's client area, placed in the parent's client coordinates
        FullScreen, // covers its display in a full-screen mode
    };

    struct NativeWindowRequest
    {
        std::string title; // UTF-8
        // The outer rectangle on the screen (for a child: in the parent's client coordinates).
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        NativeWindowKind kind = NativeWindowKind::TopLevel;
        bool titlebar = false;
        bool resizable = false;
        bool hidden = false;
        bool acceptfiles = false;
        class NativeWindow* parent = nullptr; // owner of a popup or dialog, parent of a child
        int display = 0;                      // display index (full-screen windows open there)
    };

    // The cursor shapes a window can show; kinds 10 to 12 are the drag cursors, drawn by the layer itself.
    constexpr int CursorShapeCount = 13;

    // One native window of the window system, in engine terms. Main thread only. The window's messages go to the
    // sink given at creation, from inside the main thread's message pump.
    class NativeWindow
    {
    public:
        virtual ~NativeWindow() = default;

        // An identity for scripts and for the message pump's lookup; never 0 for a live window.
        virtual uint64_t Handle() const = 0;
        virtual void SetTitle(const std::string& utf8) = 0;
        // The outer rectangle (frame included) and the client area, both in screen coordinates.
        virtual ScreenRect OuterRect() const = 0;
        virtual ScreenRect ClientRect() const = 0;
        // The invisible or decorating frame on each side: left, top, right, bottom.
        virtual ScreenRect FrameExtents() const = 0;
        // Moves and sizes the outer rectangle (screen coordinates; a child's are the parent's client coordinates).
        virtual void Place(int x, int y, int width, int height) = 0;
        virtual void Show(bool activate) = 0;
        virtual void Hide() = 0;
        virtual void Minimise() = 0;
        virtual void Maximise() = 0;
        virtual void Restore() = 0;
        virtual void SetEnabled(bool enabled) = 0;
        // Raises the window, activates it and gives it the keyboard focus.
        virtual void Activate() = 0;
        virtual bool HasFocus() const = 0;
        // Moves the window under another parent (null: the desktop). A child stays a child.
        virtual void SetParent(NativeWindow* parent) = 0;
        virtual void SetMinimumSize(int width, int height) = 0;
        // Asks for a Paint message covering the rectangle; requests made before the paint join into one.
        virtual void Invalidate(int x, int y, int width, int height) = 0;
        // Copies a rectangle of the canvas (the back buffer) to the same place on the screen.
        virtual void Present(const Canvas& backbuffer, int x, int y, int width, int height) = 0;
        // While captured, the pointer's messages come here even outside the window.
        virtual void CaptureMouse(bool capture) = 0;
        // Shows one of the cursor shapes (1 to 12) while the pointer is over the window.
        virtual void SetCursorShape(int kind) = 0;
        // Shows the program's own cursor while the pointer is over the window (null: back to the shape).
        virtual void SetCustomCursor(std::shared_ptr<CustomCursor> cursor) = 0;
        // Hides or shows the pointer; each hide is undone by one show.
        virtual void ShowPointer(bool show) = 0;
        // True when the pointer is over this window and no other window covers it there.
        virtual bool PointerOver() const = 0;
        // Pointer position in screen coordinates.
        virtual void PointerPosition(int& x, int& y) const = 0;
        virtual void SetPointerPosition(int x, int y) = 0;
        // Switches a full-screen window to a mode of its display; false when the system refuses it.
        virtual bool SetFullScreenMode(int width, int height) = 0;
        // Keeps the desktop's own key shortcuts (the system key) from taking keys while this window has the focus.
        virtual void GrabKeyboard(bool grab) = 0;
        // Index of the display that holds most of the window.
        virtual int DisplayIndex() const = 0;
    };

    using NativeWindowFactory =
        std::function<std::unique_ptr<NativeWindow>(const NativeWindowRequest& request, WindowMessageSink& sink)>;

    // A new native window; null when the window system refuses it (no display, bad mode). Main thread.
    std::unique_ptr<NativeWindow> CreateNativeWindow(const NativeWindowRequest& request, WindowMessageSink& sink);

    // Why the last CreateNativeWindow on this thread gave nothing, in the window system's words.
    std::string NativeWindowError();

    // Test seam: windows come from `factory` until it is reset with an empty one (then from the window system).
    void SetNativeWindowFactory(NativeWindowFactory factory);

    // The time in milliseconds within which a second press counts as a double click.
    uint32_t DoubleClickTime();
}
