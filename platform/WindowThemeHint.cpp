/*
 * Sets and reads one text property on an X11 window given by its id. Each call opens its own
 * display connection, which closes on return, and installs an error handler that does nothing
 * while it talks to the server. A bad window id therefore ends as a failed request and not in
 * Xlib's default handler, which exits the process.
 */
#include "platform/WindowThemeHint.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace Vornek::Platform
{
    namespace
    {
        using Connection = std::unique_ptr<Display, int (*)(Display*)>;

        const char* const hintName = "_GTK_THEME_VARIANT";

        // Errors about a window that vanished are answers, not reasons to end the process.
        int IgnoreError(Display*, XErrorEvent*)
        {
            return 0;
        }
    }

    bool SetDarkThemeHint(uint64_t window)
    {
        Connection display(XOpenDisplay(nullptr), XCloseDisplay);
        if (!display || window == 0)
            return false;
        // Xlib keeps one error handler for the whole process, not one per connection, so the
        // earlier one has to be put back before returning. The early return stands above this line
        // for that reason.
        const auto previous = XSetErrorHandler(IgnoreError);
        XWindowAttributes attributes{};
        const bool exists = XGetWindowAttributes(display.get(), window, &attributes) != 0;
        if (exists)
        {
            const Atom hint = XInternAtom(display.get(), hintName, False);
            const Atom text = XInternAtom(display.get(), "UTF8_STRING", False);
            static const unsigned char dark[] = "dark";
            // The 8 makes the property a run of bytes, and the length of 4 leaves out the
            // terminating zero.
            XChangeProperty(display.get(), window, hint, text, 8, PropModeReplace, dark, 4);
        }
        // XChangeProperty only queues its request. Waiting here makes an error from it arrive
        // while IgnoreError is still installed, not after the earlier handler is back.
        XSync(display.get(), False);
        XSetErrorHandler(previous);
        return exists;
    }

    std::string GetThemeHint(uint64_t window)
    {
        Connection display(XOpenDisplay(nullptr), XCloseDisplay);
        if (!display || window == 0)
            return {};
        const auto previous = XSetErrorHandler(IgnoreError);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* value = nullptr;
        std::string hint;
        const Atom name = XInternAtom(display.get(), hintName, False);
        // The 64 counts 32-bit units, so at most 256 bytes are read. A window without the property
        // still gives Success, but with a null value, which leaves the hint empty.
        if (XGetWindowProperty(display.get(), window, name, 0, 64, False, AnyPropertyType, &type, &format, &count,
                               &remaining, &value) == Success && value)
        {
            hint.assign(reinterpret_cast<const char*>(value), count);
            XFree(value);
        }
        XSync(display.get(), False);
        XSetErrorHandler(previous);
        return hint;
    }
}
