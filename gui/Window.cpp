/*
 * Creates and controls desktop windows on top of a platform NativeWindow, which may be absent, so
 * methods test it before use. CreateWindow makes the object first and then calls Create, because
 * Create hands out shared pointers to the window itself. UpdateRect copies the native outer and
 * client rectangles into cached fields, and ClientSize, painting and the linked framebuffer work
 * from that cache. Paint prepares the back buffer, lets event listeners draw into it and then
 * presents it. Parents, children and the engine-wide list refer to each other weakly, so the
 * caller's shared pointer decides how long a window lives.
 */
#include "gui/Window.h"

#include "assets/GameEngine.h"
#include "core/Mutex.h"
#include "core/Print.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "gui/WindowRunLimit.h"
#include "image/Framebuffer.h"
#include "platform/InstanceChannel.h"
#include "platform/MessagePump.h"
#include "platform/NativeWindow.h"
#include "platform/TextFont.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        // The engine-wide window state: every window (weakly), the one holding the focus, the full-screen one.
        struct WindowState
        {
            std::vector<std::weak_ptr<Window>> windows;
            // Set by Create for a full-screen window. An expired entry means that no window
            // recorded here is still alive, which the destructor uses to decide about the keyboard
            // grab.
            std::weak_ptr<Window> fullscreen;
        };

        // The state is a function-local static, so it is built on first use and does not depend on
        // the initialisation order of other globals.
        WindowState& Windows()
        {
            static WindowState state;
            return state;
        }

        // Removes the window and sweeps out dead entries in the same pass. Both conditions matter:
        // when called from the destructor the window's own weak pointer no longer locks, so it
        // goes as a dead entry, while SetParent calls this with a living window, which is found by
        // its address.
        void Forget(std::vector<std::weak_ptr<Window>>& list, const Window* window)
        {
            std::erase_if(list, [window](const std::weak_ptr<Window>& entry) {
                const auto live = entry.lock();
                return !live || live.get() == window;
            });
        }

        // Puts width and height into z and w, which is where ClientSize reads them back.
        iVec4 Rect(const Platform::ScreenRect& rect)
        {
            return iVec4(rect.x, rect.y, rect.width, rect.height);
        }

        // Full-screen wins when both style bits are set. Popup is never returned here, since it
        // depends on the owner as well; Create makes that choice.
        Platform::NativeWindowKind KindOf(int style)
        {
            if (style & WINDOW_FULLSCREEN)
                return Platform::NativeWindowKind::FullScreen;
            if (style & WINDOW_CHILD)
                return Platform::NativeWindowKind::Child;
            return Platform::NativeWindowKind::TopLevel;
        }
    }

    // Leaves the native window unmade; until Create succeeds, the native calls in the other
    // methods are skipped.
    Window::Window() : mutex(CreateMutex())
    {
    }

    Window::~Window()
    {
        // By now the last shared reference to this window is gone, so if it was the recorded
        // full-screen window the entry has expired and the keyboard is released. If another living
        // full-screen window has taken the entry, its grab is left alone.
        if (Windows().fullscreen.expired() && native && (style & WINDOW_FULLSCREEN))
            native->GrabKeyboard(false);
        if (!cursorshown && native)
            native->ShowPointer(true);
        if (auto owner = parent.lock())
            Forget(owner->children, this);
        // The native window was given this object as its message sink, so it is destroyed here,
        // while all the members a late message could touch still exist.
        native.reset();
    }

    // Returns a reference to one flag shared by all windows; callers change the switch by
    // assigning to the result.
    bool& Window::BlockSystemKeys()
    {
        static bool block = true;
        return block;
    }

    bool Window::Create(std::shared_ptr<Display> on, const WString& title, int x, int y, int width, int height,
                        int windowstyle, std::shared_ptr<Window> owner)
    {
        if (!on)
            RuntimeError("A display is required.");
        // Positions come in relative to the display and are moved to desktop coordinates. On a
        // display whose origin is (1920, 0), a request for x = 100 becomes 2020.
        const iVec2 origin = on->GetPosition();
        x += origin.x;
        y += origin.y;
        if (windowstyle & WINDOW_FULLSCREEN)
        {
            const auto& modes = on->GetGraphicsModes();
            // Only width and height are compared; the third component of a mode is ignored. An
            // unlisted size fails here, before any member has been changed.
            const bool listed = std::any_of(modes.begin(), modes.end(), [&](const iVec3& mode) {
                return mode.x == width && mode.y == height;
            });
            if (!listed)
                return false;
        }
        text = title;
        position = iVec2(x, y);
        requestedposition = iVec2(x, y);
        requestedsize = iVec2(width, height);
        display = on;
        style = windowstyle;
        parent = owner;

        Platform::NativeWindowRequest request;
        request.title = std::string(title.ToUtf8String());
        request.kind = KindOf(style);
        request.titlebar = (style & WINDOW_TITLEBAR) != 0;
        request.resizable = (style & WINDOW_RESIZABLE) != 0;
        request.acceptfiles = (style & WINDOW_ACCEPTFILES) != 0;
        request.hidden = (style & WINDOW_HIDDEN) != 0;
        request.parent = owner ? owner->native.get() : nullptr;
        request.display = 0;
        // An owned top-level window without a title bar becomes a popup. It is shown further down
        // without Activate, so it does not replace the window in ActiveSlot.
        if (request.kind == Platform::NativeWindowKind::TopLevel && owner && !request.titlebar)
            request.kind = Platform::NativeWindowKind::Popup;
        if (request.kind == Platform::NativeWindowKind::FullScreen)
        {
            // A full-screen window starts at the display's corner, whatever position was asked
            // for.
            x = origin.x;
            y = origin.y;
        }
        else if (request.kind == Platform::NativeWindowKind::Child)
        {
            if (!owner)
                return false;
            // A child is placed in its parent's client area: no display offset.
            x -= origin.x;
            y -= origin.y;
            const iVec2 parentsize = owner->ClientSize();
            // Distances to the parent's client edges in the order left, right, top, bottom. A
            // 100x50 child at (10, 20) in a 400x300 client area gives 10, 290, 20, 230.
            childmargins = {x, parentsize.x - x - width, y, parentsize.y - y - height};
        }
        else if (style & WINDOW_CENTER)
        {
            const iVec2 displaysize = on->GetSize();
            x = (displaysize.x - width) / 2 + origin.x;
            y = (displaysize.y - height) / 2 + origin.y;
        }
        hidden = (style & WINDOW_HIDDEN) != 0;
        request.x = x;
        request.y = y;
        request.width = width;
        request.height = height;
        // Counts the displays listed before the chosen one, which gives its index: the third
        // display yields 2.
        for (const auto& candidate : GetDisplays())
        {
            if (candidate == on)
                break;
            ++request.display;
        }
        native = Platform::CreateNativeWindow(request, *this);
        if (!native)
        {
            Print("Error: Failed to create window: " + Platform::NativeWindowError());
            return false;
        }
        // Fills size and clientrect from the native window; the client-size correction below
        // compares the two.
        UpdateRect();

        // The window was created with the requested size as its outer size. When a frame takes
        // part of that, the window is enlarged until the client area has the requested size.
        if ((style & WINDOW_CLIENTCOORDS) && !(style & WINDOW_FULLSCREEN) && size != ClientSize())
        {
            const iVec2 client = ClientSize();
            // Frame thickness plus wanted client size. Asking for 800x600 with a client area of
            // 784x561 means a frame of 16x39, so the outer size becomes 816x639.
            const iVec2 outer(size.x - client.x + width, size.y - client.y + height);
            // Centring was worked out for the smaller size, so half the growth is taken off again.
            // In the 816x639 case x moves by -8 and y by -19, as integer division drops the half.
            if (style & WINDOW_CENTER)
            {
                x += (width - outer.x) / 2;
                y += (height - outer.y) / 2;
            }
            SetShape(x, y, outer.x, outer.y);
            UpdateRect();
        }
        // The registrations from here on come after the native window exists, so a failed Create
        // leaves no entry in the shared state or in the owner's children. SharedFromThis needs the
        // window to be held by a shared pointer already.
        if (style & WINDOW_FULLSCREEN)
            Windows().fullscreen = std::static_pointer_cast<Window>(SharedFromThis());
        SetCursor(CURSOR_DEFAULT);
        if (owner)
            owner->children.push_back(std::static_pointer_cast<Window>(SharedFromThis()));
        if (!hidden)
        {
            native->Show(request.kind != Platform::NativeWindowKind::Popup);
            if (request.kind != Platform::NativeWindowKind::Popup)
                Activate();
        }
        UpdateRect();
        size = GetSize();
        firstsizeseen = true;
        lastclientsize = ClientSize();
        Windows().windows.push_back(std::static_pointer_cast<Window>(SharedFromThis()));
        return true;
    }

    std::shared_ptr<Window> CreateWindow(const WString& title, int x, int y, int width, int height,
                                         std::shared_ptr<Display> display, int style)
    {
        if (!display)
        {
            const auto displays = GetDisplays();
            if (displays.empty())
                return nullptr;
            // Without a display the first one in the list is used.
            display = displays.front();
        }
        auto window = std::make_shared<Window>();
        if (!window->Create(display, title, x, y, width, height, style, nullptr))
            return nullptr;
        return window;
    }

    std::shared_ptr<Window> CreateWindow(const WString& title, int x, int y, int width, int height,
                                         std::shared_ptr<Window> parent, int style)
    {
        // The typed empty pointer selects the display overload; a bare nullptr would fit both
        // overloads.
        if (!parent)
            return CreateWindow(title, x, y, width, height, std::shared_ptr<Display>(), style);
        auto window = std::make_shared<Window>();
        // The child or popup goes on its parent's display, which also supplies the origin that
        // Create adds.
        if (!window->Create(parent->GetDisplay(), title, x, y, width, height, style, parent))
            return nullptr;
        return window;
    }

    // Asks each native window for the focus instead of reading ActiveSlot. The list holds weak
    // entries that may have expired, hence the check after the lock.
    std::shared_ptr<Window> ActiveWindow()
    {
        for (const auto& entry : Windows().windows)
        {
            const auto window = entry.lock();
            if (window && window->native && window->native->HasFocus())
                return window;
        }
        return nullptr;
    }

    // Goes through screen coordinates: add the source's client origin, subtract the target's. With
    // client origins (100, 50) and (300, 200), the point (10, 20) becomes (110, 70) and then
    // (-190, -130). A window without a native part counts as the screen.
    iVec2 TransformCoord(const iVec2& point, std::shared_ptr<Window> from, std::shared_ptr<Window> to)
    {
        iVec2 result = point;
        if (from && from->native)
        {
            const auto client = from->native->ClientRect();
            result = result + iVec2(client.x, client.y);
        }
        if (to && to->native)
        {
            const auto client = to->native->ClientRect();
            result = result - iVec2(client.x, client.y);
        }
        return result;
    }

    iVec2 TransformCoord(int x, int y, std::shared_ptr<Window> from, std::shared_ptr<Window> to)
    {
        return TransformCoord(iVec2(x, y), std::move(from), std::move(to));
    }

    // Must run after anything that changes the native shape, because ClientSize answers from the
    // cache and does not ask the window system.
    void Window::UpdateRect()
    {
        if (!native)
            return;
        {
            Mutex::Scope lock(*mutex);
            Platform::ScreenRect outer = native->OuterRect();
            const Platform::ScreenRect client = native->ClientRect();
            size = iVec2(outer.width, outer.height);
            const auto owner = parent.lock();
            // A child's windowrect is kept relative to its parent's client area, while clientrect
            // stays as the native window reports it. Only the local copy is shifted, and size was
            // taken before that.
            if ((style & WINDOW_CHILD) && owner && owner->native)
            {
                const auto parentclient = owner->native->ClientRect();
                outer.x -= parentclient.x;
                outer.y -= parentclient.y;
            }
            windowrect = Rect(outer);
            clientrect = Rect(client);
        }
        // Keeps the linked framebuffer at the client size after each refresh.
        if (const auto linked = framebuffer.lock())
            linked->size = ClientSize();
    }

    WString Window::GetText() const
    {
        return text;
    }

    void Window::SetText(const WString& newtext)
    {
        if (newtext == text)
            return;
        text = newtext;
        if (native)
            native->SetTitle(std::string(text.ToUtf8String()));
    }

    iVec2 Window::GetSize() const
    {
        return size;
    }

    iVec2 Window::ClientSize() const
    {
        return iVec2(clientrect.z, clientrect.w);
    }

    // Also refreshes size, so it is not a plain getter: a GetSize after this call returns the
    // current native size.
    iVec2 Window::GetPosition()
    {
        if (!native)
            return position;
        Mutex::Scope lock(*mutex);
        const auto outer = native->OuterRect();
        position = iVec2(outer.x, outer.y);
        size = iVec2(outer.width, outer.height);
        return position;
    }

    void Window::SetShape(const iVec2& newposition, const iVec2& newsize)
    {
        SetShape(newposition.x, newposition.y, newsize.x, newsize.y);
    }

    void Window::SetShape(int x, int y, int width, int height)
    {
        if (!native)
            return;
        // A minimised or maximised window is restored first, so that the new shape applies to a
        // normal window and both flags agree with it.
        if (minimized || maximized)
        {
            native->Restore();
            minimized = maximized = false;
        }
        // Remembered before the cache is overwritten, so the size event below is sent only when
        // the size really differs.
        const iVec2 before = size;
        // Moving without resizing stays allowed here; only a size change with a living framebuffer
        // is checked against multithreading.
        if ((width != size.x || height != size.y) && !framebuffer.expired())
        {
            const auto* engine = Core::GetGameEngine();
            if (engine && engine->multithreaded)
                RuntimeError("Cannot change the size of a window that has a framebuffer in a multithreaded "
                             "application.");
        }
        if (style & WINDOW_FULLSCREEN)
        {
            // The mode is in the display's own pixels: no scaling, and on the window's own display.
            if (!native->SetFullScreenMode(width, height))
                return;
            requestedsize = iVec2(width, height);
        }
        else
        {
            position = iVec2(x, y);
            size = iVec2(width, height);
            native->Place(x, y, width, height);
        }
        // Replaces the requested size with what the window system actually granted, so the
        // comparison that follows uses the real result.
        UpdateRect();
        if (size != before)
        {
            const auto self = SharedFromThis();
            // The interfaces receive the client size, not the outer size that was passed in.
            for (const auto& attached : interfaces)
                attached->ProcessEvent(EVENT_WINDOWSIZE, self, 0, 0, 0, ClientSize().x, ClientSize().y);
        }
        Paint(0, 0, width, height);
    }

    void Window::SetMinSize(int width, int height)
    {
        minsize = iVec2(width, height);
        if (native)
            native->SetMinimumSize(width, height);
    }

    void Window::SetMinSize(const iVec2& newsize)
    {
        SetMinSize(newsize.x, newsize.y);
    }

    void Window::SetHidden(bool hide)
    {
        if (hide)
            Hide();
        else
            Show();
    }

    // The lock is released before ClearInput runs.
    void Window::Hide()
    {
        {
            Mutex::Scope lock(*mutex);
            hidden = true;
            if (native)
                native->Hide();
        }
        ClearInput();
    }

    void Window::Show()
    {
        Mutex::Scope lock(*mutex);
        hidden = false;
        // Mapped first: the X server keeps nothing drawn into a window it has not mapped, so a paint before the map
        // would be lost and only hold the window back.
        if (native)
            native->Show(false);
        Paint(0, 0, ClientSize().x, ClientSize().y);
    }

    void Window::Minimize()
    {
        if (native)
            native->Minimise();
        // Minimised and maximised exclude each other, so each of the two methods clears the other
        // flag.
        minimized = true;
        maximized = false;
    }

    void Window::Maximize()
    {
        if (native)
            native->Maximise();
        maximized = true;
        minimized = false;
    }

    void Window::Restore()
    {
        // Goes by the engine's own flags; when neither is set, the native window is not asked.
        if (!minimized && !maximized)
            return;
        if (native)
            native->Restore();
        minimized = maximized = false;
    }

    bool Window::Closed()
    {
        // Pumping first lets a close request that is still waiting in the queue count in this very
        // call.
        PollMessages();
        // When the run limit ends the window, the close flag is left untouched.
        if (WindowRunLimit::Ends(*this))
            return true;
        // Reads and clears the request, so one Close gives one true and the next call returns
        // false unless another request arrived.
        const bool was = closed;
        closed = false;
        return was;
    }

    void Window::Activate()
    {
        {
            Mutex::Scope lock(*mutex);
            if (native)
                native->Activate();
        }
        ActiveSlot() = std::static_pointer_cast<Window>(SharedFromThis());
    }

    void Window::Enable()
    {
        enabled = true;
        if (native)
            native->SetEnabled(true);
    }

    void Window::Disable()
    {
        enabled = false;
        if (native)
            native->SetEnabled(false);
    }

    std::shared_ptr<Window> Window::GetParent() const
    {
        return parent.lock();
    }

    void Window::SetParent(std::shared_ptr<Window> newparent)
    {
        const auto old = parent.lock();
        // Setting the same parent again must stop here, otherwise the window would be removed and
        // appended again, changing its place among the children.
        if (old == newparent)
            return;
        if (old)
            Forget(old->children, this);
        if (newparent)
            newparent->children.push_back(std::static_pointer_cast<Window>(SharedFromThis()));
        parent = newparent;
        if (native)
            native->SetParent(newparent ? newparent->native.get() : nullptr);
    }

    // Returns strong references, so the children stay alive at least as long as the caller keeps
    // the vector. Dead entries are skipped, not removed.
    std::vector<std::shared_ptr<Window>> Window::GetChildren() const
    {
        std::vector<std::shared_ptr<Window>> live;
        for (const auto& entry : children)
        {
            if (auto child = entry.lock())
                live.push_back(child);
        }
        return live;
    }

    uint64_t Window::GetHandle() const
    {
        return native ? native->Handle() : 0;
    }

    bool Window::HasKeyboardFocus() const
    {
        return native && native->HasFocus();
    }

    std::shared_ptr<Framebuffer> Window::GetFramebuffer() const
    {
        return framebuffer.lock();
    }

    void Window::SetFramebuffer(std::shared_ptr<Framebuffer> linked)
    {
        // Held weakly: the window does not keep the framebuffer alive. Passing null unlinks it.
        // The size is matched at once, and UpdateRect keeps it matched afterwards.
        framebuffer = linked;
        if (linked)
            linked->size = ClientSize();
    }

    void Window::SetCursor(MouseCursor kind)
    {
        cursor = kind;
        if (!native)
            return;
        if (kind == CURSOR_NONE)
        {
            // ShowPointer is called only when the state changes, so hiding twice makes one native
            // call and one later show is enough to undo it.
            if (cursorshown)
            {
                cursorshown = false;
                native->ShowPointer(false);
            }
            return;
        }
        // A kind outside this range leaves the native shape as it was; it is still recorded, and a
        // hidden pointer is still shown again.
        if (kind >= CURSOR_DEFAULT && kind <= CURSOR_DRAG3)
            native->SetCursorShape(kind);
        if (!cursorshown)
        {
            cursorshown = true;
            native->ShowPointer(true);
        }
    }

    void Window::SetCursor(std::shared_ptr<Platform::CustomCursor> handle)
    {
        // Both parts are compared because the other overload changes the kind but keeps
        // customcursor. Returning to the same custom cursor after a standard one must therefore
        // still reach the native window.
        if (cursor == CURSOR_CUSTOM && customcursor == handle)
            return;
        cursor = CURSOR_CUSTOM;
        customcursor = std::move(handle);
        if (native)
            native->SetCustomCursor(customcursor);
    }

    void Window::Invalidate(int x, int y, int width, int height)
    {
        if (native)
            native->Invalidate(x, y, width, height);
    }

    void Window::SetDoubleBuffer(bool on)
    {
        doublebuffered = on;
    }

    iVec4 Window::GetBorder()
    {
        return iVec4(0, 0, 0, 0);
    }

    void Window::UpdateLayout()
    {
        // Hidden interfaces are skipped, so their layout is not refreshed by this call.
        for (const auto& attached : interfaces)
        {
            if (!attached->GetHidden())
                attached->UpdateLayout();
        }
    }

    void Window::Paint(int x, int y, int width, int height)
    {
        if (!native)
            return;
        const iVec2 client = ClientSize();
        // With an empty client area, or when the back buffer cannot be reserved, nothing is
        // painted and no paint event is sent.
        if (client.x < 1 || client.y < 1 || !backbuffer.Reserve(client.x, client.y))
            return;
        // The flag and the dirty rectangle are set before the event, so they are in place while
        // the listeners draw.
        painting = true;
        paintclip = iVec4(x, y, width, height);
        RestoreClip();
        EmitEvent(EVENT_WINDOWPAINT, 0, x, y, width, height);
        // A clip set by a listener must not outlast the paint, so it is dropped before the
        // finished area is presented.
        backbuffer.ResetClip();
        painting = false;
        native->Present(backbuffer, x, y, width, height);
    }

    void Window::PollMessages()
    {
        // Handling a message can lead back here, for example when a handler calls Closed. The
        // inner call returns at once instead of dispatching again.
        if (pumping)
            return;
        pumping = true;
        try
        {
            Platform::DispatchWaitingMessages();
        }
        catch (...)
        {
            // Without this reset an exception from a handler would leave the flag set, and this
            // window would never pump messages again.
            pumping = false;
            throw;
        }
        pumping = false;
    }
}
