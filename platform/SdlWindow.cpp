/*
 * Provides native windows on top of SDL, going to X11 directly for child windows and keyboard
 * focus. CreateNativeWindow starts video on first use, which also registers RouteEvent with the
 * event pump; from then on an SDL event is matched by window id in LiveWindows, and that window's
 * Handle turns it into WindowMessages for its sink. Painting takes the same path: Invalidate
 * gathers a dirty rectangle and queues one private event, whose arrival sends a Paint message, and
 * Present copies the finished pixels to the screen. A factory set for tests replaces window
 * creation altogether.
 */
#include "platform/NativeWindow.h"
#include "platform/VulkanSurface.h"

#include "platform/Canvas.h"
#include "platform/CustomCursor.h"
#include "platform/DesktopSession.h"
#include "platform/KeyTranslation.h"
#include "platform/SdlEvents.h"
#include "platform/SystemCursors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace Vornek::Platform
{
    namespace
    {
        // Given to SDL as a hint and returned by DoubleClickTime, so both sides work with the same
        // interval.
        constexpr uint32_t DoubleClickMilliseconds = 500;

        // Empty until SetNativeWindowFactory fills it; CreateNativeWindow asks it before anything
        // else.
        NativeWindowFactory& TestFactory()
        {
            static NativeWindowFactory factory;
            return factory;
        }

        // An SDL window; child windows are X11 windows reparented under their parent's X11 window, since SDL has
        // no child windows of its own.
        class SdlWindow final : public NativeWindow
        {
        public:
            // Takes over the SDL window, which the destructor destroys. The sink is kept by
            // reference and must outlive this object.
            SdlWindow(SDL_Window* window, WindowMessageSink& sink, NativeWindowKind kind);
            ~SdlWindow() override;

            uint64_t Handle() const override;
            void SetTitle(const std::string& utf8) override { SDL_SetWindowTitle(window, utf8.c_str()); }
            ScreenRect OuterRect() const override;
            ScreenRect ClientRect() const override;
            ScreenRect FrameExtents() const override;
            void Place(int x, int y, int width, int height) override;
            void Show(bool activate) override;
            void Hide() override { SDL_HideWindow(window); }
            void Minimise() override { SDL_MinimizeWindow(window); }
            void Maximise() override { SDL_MaximizeWindow(window); }
            void Restore() override { SDL_RestoreWindow(window); }
            // Just sets a flag that Handle checks for mouse, key and text events; size, focus and
            // paint messages still reach the sink of a disabled window.
            void SetEnabled(bool on) override { enabled = on; }
            void Activate() override;
            bool HasFocus() const override { return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0; }
            void SetParent(NativeWindow* parent) override;
            void SetMinimumSize(int width, int height) override { SDL_SetWindowMinimumSize(window, width, height); }
            void Invalidate(int x, int y, int width, int height) override;
            void Present(const Canvas& backbuffer, int x, int y, int width, int height) override;
            void CaptureMouse(bool capture) override { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }
            void SetCursorShape(int kind) override;
            void SetCustomCursor(std::shared_ptr<CustomCursor> cursor) override;
            void ShowPointer(bool show) override { ShowSystemPointer(show); }
            bool PointerOver() const override { return SDL_GetMouseFocus() == window; }
            void PointerPosition(int& x, int& y) const override { SDL_GetGlobalMouseState(&x, &y); }
            void SetPointerPosition(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
            bool SetFullScreenMode(int width, int height) override;
            void GrabKeyboard(bool grab) override { SDL_SetWindowKeyboardGrab(window, grab ? SDL_TRUE : SDL_FALSE); }
            // SDL reports a failure as a negative index, which is turned into the first display.
            int DisplayIndex() const override { return std::max(0, SDL_GetWindowDisplayIndex(window)); }

            void Handle(const SDL_Event& event);
            void Reparent(SDL_Window* parent, int x, int y);

        private:
            void Send(WindowMessage message)
            {
                sink.HandleMessage(message);
            }
            void HandleWindowEvent(const SDL_WindowEvent& event);
            void SendSize(WindowSizeState state);
            void ApplyCursor() const;
            void PaintNow();
            bool DeliversInput() const { return enabled; }

            SDL_Window* window;
            WindowMessageSink& sink;
            NativeWindowKind kind;
            bool enabled = true;
            int cursorkind = 1;
            std::shared_ptr<CustomCursor> customcursor;
            // Set from queueing a paint event until PaintNow; meanwhile Invalidate grows the dirty
            // rectangle instead of queueing another event.
            bool paintpending = false;
            // In client pixels, and meaningful just while paintpending is set.
            ScreenRect dirty;
        };

        // Live windows by SDL window id. The pointers do not own: the constructor enters a window
        // and the destructor takes it out, so an event that arrives late finds nothing instead of
        // a dead object.
        std::unordered_map<uint32_t, SdlWindow*>& LiveWindows()
        {
            static std::unordered_map<uint32_t, SdlWindow*> windows;
            return windows;
        }

        // The UTF-16 units of UTF-8 text; malformed bytes are skipped.
        std::u16string Utf16Units(const char* utf8)
        {
            std::u16string units;
            const auto* p = reinterpret_cast<const unsigned char*>(utf8);
            while (*p)
            {
                // The lead byte tells how many continuation bytes follow and keeps its low bits as
                // the start of the code. For C3 A9, 0xC3 leaves 0x03 with one byte to come, and
                // 0x03 << 6 | 0x29 is 0xE9.
                uint32_t code = *p;
                int extra = 0;
                if (code >= 0xF0)
                    extra = 3, code &= 0x07;
                else if (code >= 0xE0)
                    extra = 2, code &= 0x0F;
                else if (code >= 0xC0)
                    extra = 1, code &= 0x1F;
                else if (code >= 0x80)
                {
                    // A continuation byte without a lead byte is passed over alone.
                    ++p;
                    continue;
                }
                ++p;
                bool valid = true;
                for (int i = 0; i < extra; ++i, ++p)
                {
                    // p stays on the offending byte, which the outer loop then reads as a fresh
                    // start. The final zero fails this test too, so a sequence cut short never
                    // runs past the end of the text.
                    if ((*p & 0xC0) != 0x80)
                    {
                        valid = false;
                        break;
                    }
                    code = (code << 6) | (*p & 0x3F);
                }
                if (!valid)
                    continue;
                if (code >= 0x10000)
                {
                    // Codes above 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, whose upper
                    // ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
                    code -= 0x10000;
                    units += char16_t(0xD800 + (code >> 10));
                    units += char16_t(0xDC00 + (code & 0x3FF));
                }
                else
                {
                    units += char16_t(code);
                }
            }
            return units;
        }

        // Stays 0 until StartVideo stores the number that SDL hands out at run time.
        uint32_t& PaintEventType()
        {
            static uint32_t type = 0;
            return type;
        }

        // Returns false, leaving both outputs untouched, when SDL runs on something other than
        // X11; callers then fall back to plain SDL calls or do nothing.
        bool X11Handles(SDL_Window* window, Display*& display, ::Window& handle)
        {
            SDL_SysWMinfo info;
            // SDL compares this version before it fills in the rest, so it has to be set before
            // the query.
            SDL_VERSION(&info.version);
            if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
                return false;
            display = info.info.x11.display;
            handle = info.info.x11.window;
            return true;
        }

        // The window id sits in a different union member for each event type, so the type has to
        // be checked before reading it. The answer 0 means that the event belongs to no window
        // here.
        uint32_t WindowIdOf(const SDL_Event& event)
        {
            switch (event.type)
            {
            case SDL_WINDOWEVENT:
                return event.window.windowID;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                return event.key.windowID;
            case SDL_TEXTINPUT:
                return event.text.windowID;
            case SDL_MOUSEMOTION:
                return event.motion.windowID;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                return event.button.windowID;
            case SDL_MOUSEWHEEL:
                return event.wheel.windowID;
            case SDL_DROPFILE:
                return event.drop.windowID;
            default:
                // The paint type is known at run time only and so cannot be a case label.
                if (event.type == PaintEventType())
                    return event.user.windowID;
                return 0;
            }
        }

        // The handler given to the event pump. Returning false passes the event on to the handlers
        // added after it.
        bool RouteEvent(const SDL_Event& event)
        {
            const uint32_t id = WindowIdOf(event);
            if (id == 0)
                return false;
            const auto found = LiveWindows().find(id);
            if (found == LiveWindows().end())
            {
                // SDL leaves the file name to the receiver to free; with its window gone, nobody
                // further on would do it.
                if (event.type == SDL_DROPFILE)
                    SDL_free(event.drop.file);
                // A paint event that outlived its window is swallowed here, as its type means
                // nothing to other handlers.
                return event.type == PaintEventType();
            }
            found->second->Handle(event);
            return true;
        }

        std::string& LastCreationError()
        {
            // Kept per thread, so the reason is read on the thread where the creation failed.
            thread_local std::string error;
            return error;
        }

        // May be called for each new window. A failed start leaves configured false, so that the
        // next call tries the whole setup again.
        bool StartVideo()
        {
            if (!HasDisplay())
                return false;
            static bool configured = false;
            if (!configured)
            {
                // The hints go in before the subsystems start, so they hold from the first window
                // on. This one lets the click that focuses a window also reach it as a click.
                SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
                // Keeps a full-screen window on screen when the focus moves elsewhere.
                SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
                SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(DoubleClickMilliseconds).c_str());
                // A second press counts as a double click only within two pixels of the first.
                SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "2");
            }
            if (!Sdl::Require(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER))
                return false;
            // Done once and only after SDL has started; repeating it would add RouteEvent a second
            // time and change the paint type under events already queued.
            if (!configured)
            {
                configured = true;
                PaintEventType() = Sdl::RegisterEventType();
                Sdl::AddEventHandler(RouteEvent);
            }
            return true;
        }

        SdlWindow::SdlWindow(SDL_Window* window, WindowMessageSink& sink, NativeWindowKind kind)
            : window(window), sink(sink), kind(kind)
        {
            LiveWindows()[SDL_GetWindowID(window)] = this;
        }

        SdlWindow::~SdlWindow()
        {
            // The id has to be read while the SDL window still exists.
            LiveWindows().erase(SDL_GetWindowID(window));
            SDL_DestroyWindow(window);
        }

        // The X11 window id, or the SDL id where X11 is not in use. SurfaceWindowOf finds a window
        // again by this same value.
        uint64_t SdlWindow::Handle() const
        {
            Display* display = nullptr;
            ::Window handle = 0;
            if (X11Handles(window, display, handle))
                return handle;
            return SDL_GetWindowID(window);
        }

        ScreenRect SdlWindow::ClientRect() const
        {
            ScreenRect rect;
            SDL_GetWindowSize(window, &rect.width, &rect.height);
            Display* display = nullptr;
            ::Window handle = 0;
            if (kind == NativeWindowKind::Child && X11Handles(window, display, handle))
            {
                ::Window ignored = 0;
                // A child's X11 position counts from its parent, so the X server is asked where
                // the window's origin lies on the root window; the result is in screen coordinates
                // as for other kinds.
                XTranslateCoordinates(display, handle, DefaultRootWindow(display), 0, 0, &rect.x, &rect.y, &ignored);
                return rect;
            }
            SDL_GetWindowPosition(window, &rect.x, &rect.y);
            return rect;
        }

        // The rectangle is used as four border widths, not as a position and size: x is left, y is
        // top, width is right and height is bottom.
        ScreenRect SdlWindow::FrameExtents() const
        {
            int top = 0, left = 0, bottom = 0, right = 0;
            // Children have no frame, and borders that SDL cannot tell count as zero.
            if (kind == NativeWindowKind::Child || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
                return {};
            return {left, top, right, bottom};
        }

        // Grows the client area by the borders. A client at 100,100 of 800 by 600 with borders of
        // 4 left, 30 top, 4 right and 4 bottom gives 96,70 and 808 by 634.
        ScreenRect SdlWindow::OuterRect() const
        {
            const ScreenRect client = ClientRect();
            const ScreenRect frame = FrameExtents();
            return {client.x - frame.x, client.y - frame.y, client.width + frame.x + frame.width,
                    client.height + frame.y + frame.height};
        }

        // Takes the outer rectangle and subtracts the frame, the reverse of OuterRect; the client
        // area is held to at least one pixel each way, however small the request.
        void SdlWindow::Place(int x, int y, int width, int height)
        {
            const ScreenRect frame = FrameExtents();
            const int clientwidth = std::max(1, width - frame.x - frame.width);
            const int clientheight = std::max(1, height - frame.y - frame.height);
            Display* display = nullptr;
            ::Window handle = 0;
            if (kind == NativeWindowKind::Child && X11Handles(window, display, handle))
            {
                // For a child, x and y count from the parent's client origin.
                XMoveResizeWindow(display, handle, x, y, unsigned(clientwidth), unsigned(clientheight));
                // Xlib buffers requests; flushing sends this one now instead of with some later
                // call.
                XFlush(display);
                // The X11 call went past SDL, so SDL is given the new size as well.
                SDL_SetWindowSize(window, clientwidth, clientheight);
                return;
            }
            // SDL positions the client area, hence the shift by the left and top borders.
            SDL_SetWindowPosition(window, x + frame.x, y + frame.y);
            SDL_SetWindowSize(window, clientwidth, clientheight);
        }

        void SdlWindow::Show(bool activate)
        {
            SDL_ShowWindow(window);
            // A popup never takes the focus here, even when activation is asked for.
            if (activate && kind != NativeWindowKind::Popup)
                Activate();
        }

        void SdlWindow::Activate()
        {
            Sdl::GiveKeyboardFocus(window);
        }

        // Moves the X11 window under another one; x and y are relative to the new parent. Without
        // X11 nothing happens.
        void SdlWindow::Reparent(SDL_Window* parent, int x, int y)
        {
            Display* display = nullptr;
            ::Window handle = 0;
            Display* parentdisplay = nullptr;
            ::Window parenthandle = 0;
            if (!X11Handles(window, display, handle))
                return;
            // No parent, or one without an X11 window, puts the window back under the root.
            if (!parent || !X11Handles(parent, parentdisplay, parenthandle))
                parenthandle = DefaultRootWindow(display);
            XReparentWindow(display, handle, parenthandle, x, y);
            XFlush(display);
        }

        void SdlWindow::SetParent(NativeWindow* parent)
        {
            // Null both for no parent and for a NativeWindow of another class; either way the
            // window is detached.
            auto* sdlparent = dynamic_cast<SdlWindow*>(parent);
            if (kind == NativeWindowKind::Child)
            {
                const ScreenRect client = ClientRect();
                Reparent(sdlparent ? sdlparent->window : nullptr, client.x, client.y);
                return;
            }
            // Other kinds stay under the root window and are tied to the parent through SDL
            // instead.
            SDL_SetWindowModalFor(window, sdlparent ? sdlparent->window : nullptr);
        }

        // Asks for a later Paint message instead of painting at once, so several calls in a row
        // cost one repaint of their common bounds. Empty rectangles are ignored.
        void SdlWindow::Invalidate(int x, int y, int width, int height)
        {
            if (width <= 0 || height <= 0)
                return;
            if (!paintpending)
            {
                dirty = {x, y, width, height};
                paintpending = true;
                SDL_Event event{};
                event.type = PaintEventType();
                event.user.windowID = SDL_GetWindowID(window);
                SDL_PushEvent(&event);
                return;
            }
            // Right and bottom are worked out first because they need the old origin. Joining 0,0
            // 10 by 10 with 20,5 10 by 10 gives 30 and 15, thus 0,0 30 by 15.
            const int right = std::max(dirty.x + dirty.width, x + width);
            const int bottom = std::max(dirty.y + dirty.height, y + height);
            dirty.x = std::min(dirty.x, x);
            dirty.y = std::min(dirty.y, y);
            dirty.width = right - dirty.x;
            dirty.height = bottom - dirty.y;
        }

        void SdlWindow::PaintNow()
        {
            if (!paintpending)
                return;
            // Cleared before sending, so that an Invalidate made while the sink paints queues a
            // new event instead of being lost.
            paintpending = false;
            WindowMessage message;
            message.kind = WindowMessageKind::Paint;
            message.x = dirty.x;
            message.y = dirty.y;
            message.width = dirty.width;
            message.height = dirty.height;
            Send(message);
        }

        // Copies part of the backbuffer to the same place in the window. The sink can call this
        // when it has finished drawing; the rectangle may reach outside either surface.
        void SdlWindow::Present(const Canvas& backbuffer, int x, int y, int width, int height)
        {
            // Fetched anew each time, since SDL drops the old surface when the window's size
            // changes.
            SDL_Surface* screen = SDL_GetWindowSurface(window);
            if (!screen || !backbuffer.Valid())
                return;
            const int left = std::max(0, x), top = std::max(0, y);
            // Clips to the request, the window and the backbuffer at once: x = -5 with width 20
            // leaves columns 0 to 14.
            const int right = std::min({x + width, screen->w, backbuffer.Width()});
            const int bottom = std::min({y + height, screen->h, backbuffer.Height()});
            if (right <= left || bottom <= top)
                return;
            cairo_surface_t* surface = backbuffer.Surface();
            // Cairo has to finish pending drawing before its pixels are read directly.
            cairo_surface_flush(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            const uint8_t* pixels = cairo_image_surface_get_data(surface) + top * stride + left * 4;
            uint8_t* target = static_cast<uint8_t*>(screen->pixels) + top * screen->pitch +
                              left * screen->format->BytesPerPixel;
            // The backbuffer is read as 32-bit ARGB, while the window surface may have another
            // pixel size and layout, so this is a conversion and not a plain copy.
            SDL_ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_ARGB8888, pixels, stride,
                              screen->format->format, target, screen->pitch);
            const SDL_Rect rect{left, top, right - left, bottom - top};
            SDL_UpdateWindowSurfaceRects(window, &rect, 1);
        }

        void SdlWindow::SetCursorShape(int shape)
        {
            cursorkind = shape;
            // A custom cursor would win in ApplyCursor, so choosing a shape has to drop it.
            customcursor.reset();
            // The system cursor is shared by all windows; with the pointer elsewhere the choice is
            // just stored, and applied when the pointer enters.
            if (PointerOver())
                ApplyCursor();
        }

        void SdlWindow::SetCustomCursor(std::shared_ptr<CustomCursor> cursor)
        {
            // A null cursor brings back the shape last stored in cursorkind.
            customcursor = std::move(cursor);
            if (PointerOver())
                ApplyCursor();
        }

        void SdlWindow::ApplyCursor() const
        {
            if (customcursor)
                customcursor->Apply();
            else
                ApplyCursorShape(cursorkind);
        }

        // Accepts just a display mode of exactly this size and takes the first match on the
        // window's current display. An error count from SDL is negative, so the loop is skipped
        // and the answer is false.
        bool SdlWindow::SetFullScreenMode(int width, int height)
        {
            const int display = DisplayIndex();
            const int count = SDL_GetNumDisplayModes(display);
            for (int i = 0; i < count; ++i)
            {
                SDL_DisplayMode mode;
                if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w != width || mode.h != height)
                    continue;
                if (SDL_SetWindowDisplayMode(window, &mode) != 0)
                    return false;
                return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
            }
            return false;
        }

        // Asks SDL for the size rather than using event data, since the minimise, maximise and
        // restore events carry none.
        void SdlWindow::SendSize(WindowSizeState state)
        {
            WindowMessage message;
            message.kind = WindowMessageKind::Size;
            message.sizestate = state;
            SDL_GetWindowSize(window, &message.width, &message.height);
            Send(message);
        }

        void SdlWindow::HandleWindowEvent(const SDL_WindowEvent& event)
        {
            WindowMessage message;
            switch (event.event)
            {
            case SDL_WINDOWEVENT_MOVED:
            {
                // The position comes from ClientRect, not from the event, so that a child also
                // reports screen coordinates.
                const ScreenRect client = ClientRect();
                message.kind = WindowMessageKind::Move;
                message.x = client.x;
                message.y = client.y;
                Send(message);
                return;
            }
            // SDL sends this for size changes by the program as well as by the user. The separate
            // resized event ends in the default case, so one change is not reported twice.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                SendSize((SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) ? WindowSizeState::Maximised
                                                                              : WindowSizeState::Restored);
                return;
            case SDL_WINDOWEVENT_MINIMIZED:
                SendSize(WindowSizeState::Minimised);
                return;
            case SDL_WINDOWEVENT_MAXIMIZED:
                SendSize(WindowSizeState::Maximised);
                return;
            case SDL_WINDOWEVENT_RESTORED:
                SendSize(WindowSizeState::Restored);
                return;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                message.kind = WindowMessageKind::FocusGained;
                Send(message);
                return;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                message.kind = WindowMessageKind::FocusLost;
                Send(message);
                return;
            case SDL_WINDOWEVENT_CLOSE:
                message.kind = WindowMessageKind::Close;
                Send(message);
                return;
            // The lost part is not known here, so the whole client area is queued for painting.
            case SDL_WINDOWEVENT_EXPOSED:
            {
                int width = 0, height = 0;
                SDL_GetWindowSize(window, &width, &height);
                Invalidate(0, 0, width, height);
                return;
            }
            // Another window may have set its own cursor meanwhile, so this window's choice is
            // applied again.
            case SDL_WINDOWEVENT_ENTER:
                ApplyCursor();
                return;
            case SDL_WINDOWEVENT_LEAVE:
                message.kind = WindowMessageKind::MouseLeave;
                Send(message);
                return;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            {
                float dpi = 96;
                // For this event data1 is the new display's index. When its density is unknown or
                // not positive, 96 is used.
                if (SDL_GetDisplayDPI(event.data1, &dpi, nullptr, nullptr) != 0 || dpi <= 0)
                    dpi = 96;
                // The message carries the outer rectangle, in the form that Place takes.
                const ScreenRect outer = OuterRect();
                message.kind = WindowMessageKind::ScaleChange;
                message.dpi = int(std::lround(dpi));
                message.x = outer.x;
                message.y = outer.y;
                message.width = outer.width;
                message.height = outer.height;
                Send(message);
                return;
            }
            default:
                return;
            }
        }

        // Translates one SDL event into messages for the sink, in the order they must arrive.
        // Types without a case are dropped, though RouteEvent still counts them as handled.
        void SdlWindow::Handle(const SDL_Event& event)
        {
            if (event.type == PaintEventType())
            {
                PaintNow();
                return;
            }
            if (event.type == SDL_WINDOWEVENT)
            {
                HandleWindowEvent(event.window);
                return;
            }
            WindowMessage message;
            switch (event.type)
            {
            case SDL_MOUSEMOTION:
                if (!DeliversInput())
                    return;
                // The relative motion goes out first; the same message is then reused for the
                // position, so MouseMove carries the motion values as well.
                message.kind = WindowMessageKind::RawMotion;
                message.motionx = float(event.motion.xrel);
                message.motiony = float(event.motion.yrel);
                Send(message);
                message.kind = WindowMessageKind::MouseMove;
                message.x = event.motion.x;
                message.y = event.motion.y;
                Send(message);
                return;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Buttons that translate to 0 have no counterpart and are dropped.
                message.button = EngineButtonFromSdl(event.button.button);
                if (!DeliversInput() || message.button == 0)
                    return;
                message.x = event.button.x;
                message.y = event.button.y;
                // SDL counts presses in a row: 1 is ButtonDown, 2 DoubleClick, 3 ButtonDown again,
                // 4 DoubleClick. A double click thus replaces the second ButtonDown and does not
                // follow it.
                if (event.type == SDL_MOUSEBUTTONUP)
                    message.kind = WindowMessageKind::ButtonUp;
                else
                    message.kind = (event.button.clicks % 2 == 0) ? WindowMessageKind::DoubleClick
                                                                   : WindowMessageKind::ButtonDown;
                Send(message);
                return;
            case SDL_MOUSEWHEEL:
            {
                if (!DeliversInput())
                    return;
                // A flipped wheel reports the opposite sign; negating it gives one direction for
                // both settings.
                const float turn = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY
                                                                                    : event.wheel.preciseY;
                message.kind = WindowMessageKind::Wheel;
                // One notch is 120 units, so a fine wheel's half notch gives 60. A turn of 0.004
                // rounds to 0 and is not sent.
                message.delta = int(std::lround(turn * 120.0f));
                message.x = event.wheel.mouseX;
                message.y = event.wheel.mouseY;
                if (message.delta != 0)
                    Send(message);
                return;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            {
                // A key that translates to 0 is dropped whole, including any control character.
                message.key = EngineKeyFromSdl(event.key.keysym.sym);
                if (!DeliversInput() || message.key == 0)
                    return;
                message.kind = event.type == SDL_KEYDOWN ? WindowMessageKind::KeyDown : WindowMessageKind::KeyUp;
                Send(message);
                if (event.type == SDL_KEYUP)
                    return;
                const uint16_t modifiers = event.key.keysym.mod;
                // Control characters are made here, after their KeyDown; ordinary text comes in
                // through SDL_TEXTINPUT. Releasing a key has returned already and makes no
                // character.
                message.character = ControlCharacterForKey(message.key, (modifiers & KMOD_CTRL) != 0,
                                                           (modifiers & KMOD_ALT) != 0);
                if (message.character != 0)
                {
                    message.kind = WindowMessageKind::Character;
                    Send(message);
                }
                return;
            }
            case SDL_TEXTINPUT:
            {
                if (!DeliversInput())
                    return;
                message.kind = WindowMessageKind::Character;
                // One message for each UTF-16 unit, so a character beyond 0xFFFF arrives as two
                // messages in a row, high surrogate first.
                for (char16_t unit : Utf16Units(event.text.text))
                {
                    message.character = unit;
                    Send(message);
                }
                return;
            }
            case SDL_DROPFILE:
            {
                message.kind = WindowMessageKind::DropFile;
                // The name is copied into the message before SDL's buffer, which the receiver
                // owns, is freed.
                message.text = event.drop.file ? event.drop.file : "";
                SDL_free(event.drop.file);
                int x = 0, y = 0;
                // The position is taken from the pointer and made relative to the client area: a
                // pointer at 500,400 over a client at 300,100 gives 200,300.
                SDL_GetGlobalMouseState(&x, &y);
                const ScreenRect client = ClientRect();
                message.x = x - client.x;
                message.y = y - client.y;
                Send(message);
                return;
            }
            default:
                return;
            }
        }

        Uint32 CreationFlags(const NativeWindowRequest& request)
        {
            // Windows start hidden, so that parent, place and mode are settled before Show makes
            // them visible.
            Uint32 flags = SDL_WINDOW_HIDDEN;
            switch (request.kind)
            {
            case NativeWindowKind::Popup:
                return flags | SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
            case NativeWindowKind::Child:
                return flags | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
            case NativeWindowKind::FullScreen:
                return flags | SDL_WINDOW_BORDERLESS;
            case NativeWindowKind::TopLevel:
                break;
            }
            // Title bar and resizing are asked about for top-level windows alone; the other kinds
            // have returned above.
            if (!request.titlebar)
                flags |= SDL_WINDOW_BORDERLESS;
            if (request.resizable)
                flags |= SDL_WINDOW_RESIZABLE;
            return flags;
        }
    }

    std::string NativeWindowError()
    {
        // Holds this thread's latest recorded failure; a later success does not clear it.
        return LastCreationError();
    }

    // Finds the SDL window for a value from Handle. The result still belongs to its SdlWindow and
    // is valid just as long as that lives; 0 or an unknown handle gives null.
    void* SurfaceWindowOf(uint64_t handle)
    {
        for (const auto& [id, window] : LiveWindows())
            if (handle != 0 && window->Handle() == handle)
                return SDL_GetWindowFromID(id);
        return nullptr;
    }

    // Returns a hidden window that the caller owns, or null. The sink must outlive the window,
    // because messages go to it by reference.
    std::unique_ptr<NativeWindow> CreateNativeWindow(const NativeWindowRequest& request, WindowMessageSink& sink)
    {
        // Comes before the size and display checks, so a test factory works without a display and
        // sees the request as it was made.
        if (TestFactory())
        {
            auto made = TestFactory()(request, sink);
            if (!made)
                LastCreationError() = "the window system refused it";
            return made;
        }
        if (request.width < 1 || request.height < 1)
        {
            LastCreationError() = "the size is empty";
            return nullptr;
        }
        if (!StartVideo())
        {
            LastCreationError() = HasDisplay() ? std::string("no window system: ") + SDL_GetError() : "no display";
            return nullptr;
        }
        SDL_Window* window = SDL_CreateWindow(request.title.c_str(), request.x, request.y, request.width,
                                              request.height, CreationFlags(request));
        if (!window)
        {
            LastCreationError() = SDL_GetError();
            return nullptr;
        }
        // From here the object owns the SDL window; returning null further down destroys it and
        // takes it out of LiveWindows.
        auto made = std::make_unique<SdlWindow>(window, sink, request.kind);
        if (request.kind == NativeWindowKind::Child && request.parent)
            made->SetParent(request.parent);
        else if (request.parent && request.kind == NativeWindowKind::TopLevel)
            made->SetParent(request.parent);
        // Must follow SetParent: a child's position counts from the window it lies under, which
        // before reparenting would be the root.
        if (request.kind == NativeWindowKind::Child)
            made->Place(request.x, request.y, request.width, request.height);
        if (request.kind == NativeWindowKind::FullScreen && !made->SetFullScreenMode(request.width, request.height))
            return nullptr;
        return made;
    }

    void SetNativeWindowFactory(NativeWindowFactory factory)
    {
        // An empty factory brings back real windows. Windows already made are not affected.
        TestFactory() = std::move(factory);
    }

    uint32_t DoubleClickTime()
    {
        return DoubleClickMilliseconds;
    }
}

namespace Vornek::Platform::Sdl
{
    void GiveKeyboardFocus(SDL_Window* window)
    {
        SDL_RaiseWindow(window);
        Display* display = nullptr;
        ::Window handle = 0;
        if (!X11Handles(window, display, handle))
            return;
        XWindowAttributes attributes;
        // The X server answers a focus request for a window that is not viewable with an error, so
        // the state is checked first.
        if (XGetWindowAttributes(display, handle, &attributes) && attributes.map_state == IsViewable)
        {
            // Should the window stop being viewable later, the focus passes to its parent.
            XSetInputFocus(display, handle, RevertToParent, CurrentTime);
            XFlush(display);
        }
    }
}
