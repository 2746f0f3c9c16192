/*
 * Turns the platform's window messages into window state and engine events, and answers questions
 * about that state. `HandleMessage` sends each kind of message to its handler, which updates the
 * stored keys, buttons, wheel, size or focus and then emits. Events about input go to the attached
 * interfaces that are not hidden and then to the general listeners, while several window events
 * skip the interfaces. Code that polls reads the same arrays, where a "down" flag lasts until
 * release or a flush and a "hit" flag until it is read or flushed. Losing the focus clears both.
 */
#include "gui/Window.h"

#include "core/Events.h"
#include "core/Mutex.h"
#include "core/SystemServices.h"
#include "gui/Display.h"
#include "gui/Interface.h"
#include "platform/NativeWindow.h"

#include <algorithm>
#include <cmath>

namespace Vornek
{
    namespace
    {
        constexpr float NotchPerDelta = 0.008333334f; // 1 / 120
        constexpr float ScalePerDpi = 0.010416667f;    // 1 / 96

        // Milliseconds, never 0: a double-click time of 0 means "none since the last triple click".
        uint64_t ClickClock()
        {
            return Millisecs() + 1;
        }

        int RoundHalfAway(float value)
        {
            return int(std::lround(value));
        }

        // Control characters a text field acts on: Ctrl+C, Backspace, Ctrl+V, Ctrl+X, Ctrl+Z.
        bool DeliveredCharacter(char16_t character)
        {
            return character >= 32 || character == 3 || character == 8 || character == 22 || character == 24 ||
                   character == 26;
        }
    }

    std::weak_ptr<Window>& Window::ActiveSlot()
    {
        // One slot is shared by all windows. It is weak, so it does not keep a window alive, and a
        // destroyed active window simply reads as none.
        static std::weak_ptr<Window> active;
        return active;
    }

    void Window::EmitEvent(int id, int data, int x, int y, int width, int height)
    {
        const auto self = SharedFromThis();
        // A copy: an interface may detach itself while it handles the event.
        const auto attached = interfaces;
        // Interfaces handle the event before the general listeners do. One that is hidden at its
        // turn is passed over, even if an earlier interface hid it during this same event.
        for (const auto& target : attached)
        {
            if (!target->GetHidden())
                target->ProcessEvent(EventId(id), self, data, x, y, width, height);
        }
        ::Vornek::EmitEvent(EventId(id), self, data, x, y, width, height);
    }

    void Window::HandleMessage(const Platform::WindowMessage& message)
    {
        using Kind = Platform::WindowMessageKind;
        // The window stays alive while one of its messages is handled, whatever the listeners do.
        const auto keep = weak_from_this().lock();
        if (!keep)
            return;
        switch (message.kind)
        {
        case Kind::Move:
            OnMove(message);
            break;
        case Kind::Size:
            OnSize(message);
            break;
        case Kind::FocusGained:
            OnFocusGained();
            break;
        case Kind::FocusLost:
            OnFocusLost();
            break;
        case Kind::Close:
            closed = true;
            ::Vornek::EmitEvent(EVENT_WINDOWCLOSE, keep);
            break;
        case Kind::Paint:
            // A window with a framebuffer is not painted here. For the others the stored rectangle
            // is refreshed first, so that painting works with the current size.
            if (framebuffer.expired())
            {
                UpdateRect();
                Paint(message.x, message.y, message.width, message.height);
            }
            break;
        case Kind::MouseMove:
            OnMouseMove(message.x, message.y);
            break;
        case Kind::MouseLeave:
            OnMouseLeave();
            break;
        case Kind::ButtonDown:
            OnButtonDown(message.button, message.x, message.y);
            break;
        case Kind::DoubleClick:
            OnDoubleClick(message.button, message.x, message.y);
            break;
        case Kind::ButtonUp:
            OnButtonUp(message.button, message.x, message.y);
            break;
        case Kind::Wheel:
            OnWheel(message.delta, message.x, message.y);
            break;
        case Kind::KeyDown:
            OnKeyDown(message.key);
            break;
        case Kind::KeyUp:
            OnKeyUp(message.key);
            break;
        case Kind::Character:
            OnCharacter(message.character);
            break;
        case Kind::DropFile:
            OnDropFile(message);
            break;
        case Kind::ScaleChange:
            OnScaleChange(message);
            break;
        case Kind::RawMotion:
            // Raw motion adds up over messages until `FlushMouse` clears it. `GetMouseAxis` reads
            // the sums without resetting them.
            rawx += message.motionx;
            rawy += message.motiony;
            break;
        }
    }

    void Window::OnMove(const Platform::WindowMessage& message)
    {
        // A minimized window keeps the rectangle it had before, though the move event is still
        // sent.
        if (!minimized)
            UpdateRect();
        ::Vornek::EmitEvent(EVENT_WINDOWMOVE, SharedFromThis(), 0, message.x, message.y);
    }

    void Window::OnSize(const Platform::WindowMessage& message)
    {
        UpdateRect();
        const iVec2 client(message.width, message.height);
        switch (message.sizestate)
        {
        // Minimizing sends no size event and leaves `lastclientsize` alone, so coming back at the
        // same size sends none either.
        case Platform::WindowSizeState::Minimised:
            minimized = true;
            maximized = false;
            return;
        case Platform::WindowSizeState::Maximised:
            minimized = false;
            maximized = true;
            break;
        case Platform::WindowSizeState::Restored:
            minimized = false;
            maximized = false;
            // The first "restored" size is swallowed: it sends no event and is not stored as the
            // last client size.
            if (!firstsizeseen)
            {
                firstsizeseen = true;
                return;
            }
            break;
        }
        // The window manager keeps a window at its minimum size; without one the window grows back to it itself.
        const iVec2 outer = GetSize();
        // The check works on the outer size and grows only the side that is too small. With a
        // minimum of 640 by 480, a window of 500 by 600 becomes 640 by 600. No event is sent for
        // the size that was too small.
        if (minsize.x > 0 && minsize.y > 0 && (outer.x < minsize.x || outer.y < minsize.y))
        {
            SetShape(GetPosition(), iVec2(std::max(outer.x, minsize.x), std::max(outer.y, minsize.y)));
            return;
        }
        // Compared with the last client size, so a size event means the client area really changed.
        if (client == lastclientsize)
            return;
        // Stored before the event goes out, so that a listener which resizes the window is already
        // compared with the new size.
        lastclientsize = client;
        EmitEvent(EVENT_WINDOWSIZE, 0, 0, 0, client.x, client.y);
    }

    void Window::OnFocusGained()
    {
        if ((style & WINDOW_FULLSCREEN) && BlockSystemKeys() && native)
        {
            // The system key is kept from the desktop only while this full-screen window has the focus.
            native->GrabKeyboard(true);
            keyboardgrabbed = true;
        }
        // The keys are back (also when `Activate` has already made the window the active one): each interface
        // gives the focus back to the widget that had it.
        const auto attached = interfaces;
        for (const auto& target : attached)
            target->RestoreFocus();
        const auto self = std::static_pointer_cast<Window>(SharedFromThis());
        const auto previous = ActiveSlot().lock();
        if (previous == self)
            return;
        // The slot changes before either event, so listeners already find the new window in it. A
        // previous window that has handled its own focus loss has emptied the slot, and so is not
        // deselected a second time.
        ActiveSlot() = self;
        if (previous)
            ::Vornek::EmitEvent(EVENT_WINDOWDESELECT, previous);
        ::Vornek::EmitEvent(EVENT_WINDOWSELECT, self);
    }

    void Window::OnFocusLost()
    {
        // Only a grab made by this window is released, and the flag keeps that to once.
        if (keyboardgrabbed && native)
        {
            native->GrabKeyboard(false);
            keyboardgrabbed = false;
        }
        EmitEvent(EVENT_WINDOWDESELECT);
        // Another window may have taken the slot already, and then it must not be emptied.
        if (ActiveSlot().lock().get() == this)
            ActiveSlot().reset();
        // A key or button released while another window has the focus may send no message here.
        // Without the flush it would stay down.
        FlushKeys();
        FlushMouse();
    }

    void Window::OnMouseMove(int x, int y)
    {
        if (iVec2(x, y) == mouseposition)
            return;
        mouseposition = iVec2(x, y);
        EmitEvent(EVENT_MOUSEMOVE, 0, x, y);
        tracking = true;
    }

    void Window::OnMouseLeave()
    {
        // Read before the events, so that the move event that follows carries the place the
        // pointer left to. Listeners that only follow moves then see it outside too.
        const iVec3 pointer = GetMousePosition();
        tracking = false;
        EmitEvent(EVENT_MOUSELEAVE);
        EmitEvent(EVENT_MOUSEMOVE, 0, pointer.x, pointer.y);
    }

    // Shared by single and double clicks. The button counts as held before the event, so a
    // listener sees it down. The hit flags are set after it, so a listener that flushes the input
    // does not lose this press. Buttons 1 to 6 are tracked, and others only send the event.
    void Window::PressButton(int button, int x, int y)
    {
        if (native)
        {
            // With the pointer captured, the release arrives even when it happens outside the
            // window.
            native->CaptureMouse(true);
            // A popup or child without a title bar never takes the focus from its owner by a click.
            const bool ownedplain = !(style & WINDOW_TITLEBAR) && !parent.expired();
            if ((style & WINDOW_CHILD) && !ownedplain)
                native->Activate();
        }
        if (button > 0 && button < 7)
            mousedown[size_t(button)] = true;
        EmitEvent(EVENT_MOUSEDOWN, button, x, y);
        if (button > 0 && button < 7)
        {
            mousehit[size_t(button)] = true;
            // A button press also counts as a hit of the key with the same number, so `KeyHit(1)`
            // reports button 1. `KeyDown` does not, because `keydown` is left alone.
            keyhit[size_t(button)] = true;
        }
    }

    void Window::OnButtonDown(int button, int x, int y)
    {
        // The press event goes out first, so listeners get EVENT_MOUSEDOWN before
        // EVENT_TRIPLECLICK.
        PressButton(button, x, y);
        TestTripleClick(button, x, y);
    }

    void Window::TestTripleClick(int button, int x, int y)
    {
        if (button < 1 || button > 6)
            return;
        const size_t b = size_t(button);
        const uint64_t elapsed = ClickClock() - doubleclicktime[b];
        // The press must follow a double click of the same button, at exactly the same pixel and
        // within the system's double-click time. With a limit of 500 ms, a double click stored at
        // 1000 and a press at 1300 make a triple click.
        if (doubleclickposition[b] != iVec2(x, y) || doubleclicktime[b] == 0 ||
            elapsed > Platform::DoubleClickTime())
            return;
        // Cleared so that a fourth press does not count as another triple click.
        doubleclicktime[b] = 0;
        EmitEvent(EVENT_TRIPLECLICK, button, x, y);
    }

    void Window::OnDoubleClick(int button, int x, int y)
    {
        if (button < 1 || button > 6)
            return;
        // The second press of a double click is a press too: it captures the pointer and holds the button down.
        doubleclickposition[size_t(button)] = iVec2(x, y);
        PressButton(button, x, y);
        EmitEvent(EVENT_DOUBLECLICK, button, x, y);
        // Taken after the events, so the time that listeners spend does not shorten the wait for a
        // third press.
        doubleclicktime[size_t(button)] = ClickClock();
    }

    void Window::OnButtonUp(int button, int x, int y)
    {
        if (native)
            native->CaptureMouse(false);
        if (button > 0 && button < 7)
            mousedown[size_t(button)] = false;
        EmitEvent(EVENT_MOUSEUP, button, x, y);
    }

    void Window::OnWheel(int delta, int x, int y)
    {
        const float before = wheelposition;
        const int notchbefore = RoundHalfAway(before);
        // The position runs against the delta: a delta of 120 from 0 gives -1. It keeps fractions,
        // so fine-grained wheels add up over several messages.
        wheelposition = before - float(delta) * NotchPerDelta;
        if (wheelposition == before)
            return;
        // The change goes out in hundredths of a notch, so a delta of 30 from 0 sends -25.
        const int change = RoundHalfAway((wheelposition - before) * 100.0f);
        if (change != 0)
        {
            // Listeners see the turn without a position too; only the window event below is queued.
            ::Vornek::EmitEvent(Event(EVENT_MOUSEWHEELDELTA, nullptr, change), false);
            EmitEvent(EVENT_MOUSEWHEELDELTA, change, x, y);
        }
        const int notch = RoundHalfAway(wheelposition);
        // A whole-notch event needs the rounded position to change. Two deltas of 30 from 0 give
        // -0.25, which rounds to 0 and sends nothing, then -0.5, which rounds to -1 and sends -1.
        // One large delta can send several notches at once.
        if (notch != notchbefore)
        {
            wheelnotch = notch;
            EmitEvent(EVENT_MOUSEWHEEL, notch - notchbefore, x, y);
        }
    }

    void Window::OnKeyDown(int key)
    {
        const bool inside = key >= 0 && key < 256;
        // A key that is already down only repeats, which sets no new hit. Keys outside 0 to 255
        // have no stored state, so each of their messages counts as a fresh press.
        if (inside && keydown[size_t(key)])
        {
            EmitEvent(EVENT_KEYREPEAT, key);
            return;
        }
        if (inside)
        {
            keydown[size_t(key)] = true;
            keyhit[size_t(key)] = true;
        }
        EmitEvent(EVENT_KEYDOWN, key);
    }

    void Window::OnKeyUp(int key)
    {
        if (key >= 0 && key < 256)
            keydown[size_t(key)] = false;
        EmitEvent(EVENT_KEYUP, key);
    }

    void Window::OnCharacter(char16_t character)
    {
        if (DeliveredCharacter(character))
            EmitEvent(EVENT_KEYCHAR, int(character));
    }

    void Window::OnDropFile(const Platform::WindowMessage& message)
    {
        if (!(style & WINDOW_ACCEPTFILES))
            return;
        ::Vornek::EmitEvent(EVENT_DROPFILE, SharedFromThis(), 0, message.x, message.y, 0, 0, nullptr,
                            WString(message.text));
    }

    void Window::OnScaleChange(const Platform::WindowMessage& message)
    {
        // Interface fonts and measured widths belong to the old scale. Dropping the selected font
        // as well makes the next `DrawText` choose one again.
        defaultfonts.clear();
        selectedfont.reset();
        textwidths.clear();
        const auto displays = GetDisplays();
        const int index = native ? native->DisplayIndex() : 0;
        // An index outside the list leaves the window's display as it was. The event below gives
        // the scale in percent, so 144 DPI is sent as 150.
        if (index >= 0 && size_t(index) < displays.size())
        {
            displays[size_t(index)]->SetDpi(message.dpi);
            display = displays[size_t(index)];
        }
        ::Vornek::EmitEvent(EVENT_WINDOWDPICHANGED, SharedFromThis(),
                            RoundHalfAway(float(message.dpi) * ScalePerDpi * 100.0f), message.x, message.y,
                            message.width, message.height);
    }

    bool Window::KeyDown(int key)
    {
        PollMessages();
        return key >= 0 && key < 256 && keydown[size_t(key)];
    }

    bool Window::KeyHit(int key)
    {
        PollMessages();
        if (key < 0 || key >= 256)
            return false;
        // Reading a hit uses it up: one press answers true once, however long the key is held.
        const bool hit = keyhit[size_t(key)];
        keyhit[size_t(key)] = false;
        return hit;
    }

    bool Window::MouseDown(int button)
    {
        PollMessages();
        return button >= 0 && button < 7 && mousedown[size_t(button)];
    }

    bool Window::MouseButtonHeld(int button) const
    {
        // Unlike `MouseDown` this does not poll, so asking cannot cause further messages to be
        // handled.
        return button >= 0 && button < 7 && mousedown[size_t(button)];
    }

    bool Window::MouseHit(int button)
    {
        PollMessages();
        if (button < 0 || button >= 7)
            return false;
        const bool hit = mousehit[size_t(button)];
        mousehit[size_t(button)] = false;
        return hit;
    }

    void Window::FlushKeys()
    {
        keydown.fill(false);
        keyhit.fill(false);
    }

    void Window::FlushMouse()
    {
        // The motion sums and the wheel start again from 0, so values read earlier from
        // `GetMouseAxis` no longer compare with later ones.
        rawx = rawy = 0;
        wheelposition = 0;
        wheelnotch = 0;
        mousedown.fill(false);
        mousehit.fill(false);
    }

    void Window::ClearInput()
    {
        // The motion sums and the wheel are kept, which is the difference from calling both
        // flushes.
        FlushKeys();
        mousedown.fill(false);
        mousehit.fill(false);
    }

    iVec3 Window::GetMousePosition()
    {
        if (native)
        {
            Mutex::Scope lock(*mutex);
            int x = 0, y = 0;
            native->PointerPosition(x, y);
            // Screen coordinates become client ones: a pointer at 500, 300 over a client area
            // starting at 400, 250 gives 100, 50. Without a native window the last known position
            // is returned. The third value is the wheel in whole notches.
            const auto client = native->ClientRect();
            mouseposition = iVec2(x - client.x, y - client.y);
        }
        return iVec3(mouseposition.x, mouseposition.y, wheelnotch);
    }

    void Window::SetMousePosition(int x, int y)
    {
        if (!native)
            return;
        const auto client = native->ClientRect();
        native->SetPointerPosition(x + client.x, y + client.y);
    }

    void Window::SetMousePosition(const iVec2& point)
    {
        SetMousePosition(point.x, point.y);
    }

    Vec3 Window::GetMouseAxis(int divisor)
    {
        PollMessages();
        const float reciprocal = 1.0f / float(divisor);
        // Only the motion is scaled: a sum of 500 with divisor 1000 gives 0.5, while the wheel
        // stays in notches. The divisor must not be 0.
        return Vec3(reciprocal * rawx, reciprocal * rawy, wheelposition);
    }

    void Window::HideMouse()
    {
        // The platform is told only when the state changes, so repeated calls do not pile up.
        if (!cursorshown)
            return;
        cursorshown = false;
        if (native)
            native->ShowPointer(false);
    }

    void Window::ShowMouse()
    {
        if (!cursorshown)
        {
            cursorshown = true;
            if (native)
                native->ShowPointer(true);
        }
        // Input is flushed even when the pointer was already shown.
        FlushMouse();
        FlushKeys();
    }
}
